/*
 * Turns shell and GPU errors into text through one table per error type. The error's kind picks a
 * template, for display or for debugging, and `llenar` puts the carried text in it.
 */
#include "dravel_ui/error.h"

#include <base/nombres.h>
#include <fmt/format.h>

namespace dravel_ui {
namespace {

// Each kind's text and debug form; {texto} is the text the error carries.
constexpr auto kNombresShell = base::nombres<ErrorShell::Tipo>({
    {ErrorShell::Tipo::LoopRepetido, "ya hay un event loop en este proceso", "LoopRepetido"},
    {ErrorShell::Tipo::Inicio, "{texto}", "Inicio({texto})"},
    {ErrorShell::Tipo::Ventana, "{texto}", "Ventana({texto})"},
    {ErrorShell::Tipo::Loop, "{texto}", "Loop({texto})"},
});

constexpr auto kNombresGpu = base::nombres<ErrorGpu::Paso>({
    {ErrorGpu::Paso::Hal, "{texto}", "Hal({texto})"},
    {ErrorGpu::Paso::Surface, "{texto}", "Surface({texto})"},
    {ErrorGpu::Paso::Renderer, "{texto}", "Renderer({texto})"},
    {ErrorGpu::Paso::Render, "{texto}", "Render({texto})"},
});

// The template is chosen at run time, hence `fmt::runtime`. "Hal({texto})" with the text "x" gives
// "Hal(x)"; a template without the field, as for `LoopRepetido`, ignores the argument. Braces
// inside `texto` are not read as fields.
std::string llenar(std::string_view plantilla, const std::string& texto) {
  return fmt::format(fmt::runtime(plantilla), fmt::arg("texto", texto));
}

}  // namespace

std::string display(const ErrorShell& error) {
  return llenar(kNombresShell.texto(error.tipo), error.texto);
}

std::string depuracion(const ErrorShell& error) {
  return llenar(kNombresShell.depuracion(error.tipo), error.texto);
}

std::string display(const ErrorGpu& error) {
  return llenar(kNombresGpu.texto(error.paso), error.texto);
}

std::string depuracion(const ErrorGpu& error) {
  return llenar(kNombresGpu.depuracion(error.paso), error.texto);
}

}  // namespace dravel_ui
