// An application for the frame tests: its view is whatever the test sets, and it counts how
// often the view was built. Messages are recorded in the model.
#pragma once

#include <dravel_ui/app.h>

#include <functional>
#include <string>
#include <vector>

namespace dravel_ui::prueba {

struct AppCuadro {
  struct Model {
    std::vector<std::string> recibidos;
  };
  struct Msg {
    std::string texto;
  };
  using Vista = View<Msg>;

  static inline std::function<Vista(const Model&)> vista;
  static inline int vistas = 0;

  static Model init(const Handle<Msg>&) { return {}; }
  static Model update(Model model, Msg message, const Handle<Msg>&) {
    model.recibidos.push_back(std::move(message.texto));
    return model;
  }
  static Vista view(const Model& model) {
    ++vistas;
    return vista ? vista(model) : Vista();
  }
  static std::optional<Msg> on_key(const Model&, const KeyEvent&) { return std::nullopt; }
  static std::string_view title() { return "cuadros"; }
  static std::optional<std::vector<uint8_t>> dormir(const Model&) { return std::nullopt; }
  static std::optional<Model> despertar(std::span<const uint8_t>, const Handle<Msg>&) {
    return std::nullopt;
  }
};

static_assert(App<AppCuadro>);

}  // namespace dravel_ui::prueba
