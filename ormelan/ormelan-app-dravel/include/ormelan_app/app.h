// The application as the toolkit's runtime drives it: a type without state whose model is
// the screen model and whose messages are `Msg`, and the program's entry.
//
// Thread-safety: the runtime calls every operation on the UI thread; the jobs they hand to
// the task handle run on threads of their own.
#pragma once

#include <dravel_ui/app.h>
#include <ormelan_app/actualizar.h>
#include <ormelan_app/msg.h>
#include <ormelan_modelo/modelo.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ormelan_app {

namespace app {

inline constexpr std::string_view kTitulo = "ormelan · la asamblea del ayllu";

// A spawner that hands each job to the task handle.
Lanzador lanzador(const dravel_ui::Handle<Msg>& handle);

struct OrmelanApp {
  using Model = Modelo;
  using Msg = ormelan_app::Msg;

  // The placeholder, with the first load of the default folder queued.
  static Model init(const dravel_ui::Handle<Msg>& handle);
  static Model update(Model modelo, Msg mensaje, const dravel_ui::Handle<Msg>& handle);
  // The screens in the default theme, "Dark".
  static dravel_compositor::View<Msg> view(const Model& modelo);
  static std::optional<Msg> on_key(const Model& modelo, const dravel_entrada::KeyEvent& evento);
  // An action's outcome is still to come: the window holds the input meanwhile.
  static bool resultado_pendiente(const Model& modelo) {
    return ormelan_app::resultado_pendiente(modelo);
  }
  // The held input let go untaken, told in the notice line.
  static Model entrada_sin_tomar(Model modelo, size_t cuantas) {
    return ormelan_app::entrada_sin_tomar(std::move(modelo), cuantas);
  }
  static std::string_view title() { return kTitulo; }
  // The window's title names the screen shown: "ormelan · La asamblea".
  static std::string titulo(const Model& modelo);
  static std::optional<std::vector<uint8_t>> dormir(const Model& modelo);
  static std::optional<Model> despertar(std::span<const uint8_t> bytes,
                                        const dravel_ui::Handle<Msg>& handle);
};

static_assert(dravel_ui::App<OrmelanApp>);

}  // namespace app

// The program: runs the application in its window until the window is closed; reads no
// arguments.
int main();

}  // namespace ormelan_app
