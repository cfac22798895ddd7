// A small application for the runtime's tests: its model records every message it got, and
// its jobs and keys are what each test asks.
#pragma once

#include <dravel_ui/app.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace dravel_ui::prueba {

struct AppPrueba {
  struct Model {
    std::vector<std::string> recibidos;
    int generacion = 0;  // set by init from `inits`
  };
  struct Msg {
    std::string texto;
  };

  // How many times `init` ran in this process, and what it does besides.
  static inline std::atomic<int> inits{0};
  static inline std::function<void(const Handle<Msg>&)> al_iniciar;
  static inline std::function<void(const Handle<Msg>&, const Msg&)> al_actualizar;
  static inline std::atomic<int> dormidas{0};

  static Model init(const Handle<Msg>& handle) {
    Model model;
    model.generacion = ++inits;
    if (al_iniciar) al_iniciar(handle);
    return model;
  }
  static Model update(Model model, Msg message, const Handle<Msg>& handle) {
    if (al_actualizar) al_actualizar(handle, message);
    model.recibidos.push_back(std::move(message.texto));
    return model;
  }
  static View<Msg> view(const Model&) { return View<Msg>(); }
  static std::optional<Msg> on_key(const Model&, const KeyEvent& key) {
    if (const auto* c = std::get_if<dravel_entrada::Character>(&key.key))
      return Msg{"tecla " + c->text + (key.repeat ? " repetida" : "")};
    return std::nullopt;
  }
  static std::string_view title() { return "prueba · la ventana"; }
  static std::optional<std::vector<uint8_t>> dormir(const Model&) {
    ++dormidas;
    return std::nullopt;
  }
  static std::optional<Model> despertar(std::span<const uint8_t>, const Handle<Msg>&) {
    ++dormidas;
    return std::nullopt;
  }
};

static_assert(App<AppPrueba>);

}  // namespace dravel_ui::prueba
