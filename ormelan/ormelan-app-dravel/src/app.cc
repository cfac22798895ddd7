/*
 * Binds the toolkit's static hooks to the application's free functions: hooks that may start
 * background work wrap the task handle in a spawner, and state travels only in the model passed in
 * and returned.
 */
#include "ormelan_app/app.h"

#include <dravel_theme/theme.h>
#include <dravel_ui/run.h>
#include <fmt/format.h>
#include <ormelan_app/dormir.h>
#include <ormelan_app/vista.h>

#include <utility>

namespace ormelan_app {

namespace app {

Lanzador lanzador(const dravel_ui::Handle<Msg>& handle) {
  // The handle is captured by copy, so the spawner does not depend on the caller's reference
  // staying alive.
  return [handle](Trabajo trabajo) { handle.spawn(std::move(trabajo)); };
}

Modelo OrmelanApp::init(const dravel_ui::Handle<Msg>& handle) {
  return arranque_en(std::nullopt, lanzador(handle));
}

Modelo OrmelanApp::update(Modelo modelo, Msg mensaje, const dravel_ui::Handle<Msg>& handle) {
  return actualizar(std::move(modelo), std::move(mensaje), lanzador(handle));
}

dravel_compositor::View<Msg> OrmelanApp::view(const Modelo& modelo) {
  return vista::ver(modelo, dravel_theme::Theme::default_theme());
}

std::optional<Msg> OrmelanApp::on_key(const Modelo& modelo,
                                      const dravel_entrada::KeyEvent& evento) {
  // Unqualified, the name would find this member first and call itself without end.
  return ormelan_app::on_key(modelo, evento);
}

std::string OrmelanApp::titulo(const Modelo& modelo) {
  return fmt::format("ormelan · {}", modelo::titulo(modelo.ventana.vista));
}

std::optional<std::vector<uint8_t>> OrmelanApp::dormir(const Modelo& modelo) {
  // Before `::` lookup skips functions, so this `dormir` is the namespace, not the member being
  // defined.
  return dormir::dormir(modelo);
}

std::optional<Modelo> OrmelanApp::despertar(std::span<const uint8_t> bytes,
                                            const dravel_ui::Handle<Msg>& handle) {
  return dormir::despertar(bytes, lanzador(handle));
}

}  // namespace app

int main() {
  dravel_ui::run<app::OrmelanApp>();
  return 0;
}

}  // namespace ormelan_app
