// An application for the input tests: its view is whatever the test sets, every message and
// key it gets is logged in its model, and nodes are placed at exact rectangles.
#pragma once

#include <dravel_compositor/render/medicion.h>
#include <dravel_compositor/render/montaje.h>
#include <dravel_ui/app.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dravel_ui::prueba {

struct AppEntrada {
  struct Model {
    std::vector<std::string> log;
  };
  struct Msg {
    std::string texto;
  };
  using V = View<Msg>;

  static inline std::function<V()> vista;
  // In place of `vista`, a view of what the model logged; and the window's title for it (the
  // application's name while unset).
  static inline std::function<V(const Model&)> vista_del_modelo;
  static inline std::function<std::string(const Model&)> titulo_del_modelo;

  static Model init(const Handle<Msg>&) { return {}; }
  static Model update(Model model, Msg message, const Handle<Msg>&) {
    model.log.push_back(std::move(message.texto));
    return model;
  }
  static V view(const Model& model) {
    if (vista_del_modelo) return vista_del_modelo(model);
    return vista ? vista() : V();
  }
  static std::string titulo(const Model& model) {
    return titulo_del_modelo ? titulo_del_modelo(model) : std::string(title());
  }
  // Whether `on_key` leaves the page and end keys to the runtime.
  static inline bool deja_paginas = false;
  // Whether an action's result is pending for the model (never while unset); the held
  // input the runtime lets go is logged as "sin tomar N".
  static inline std::function<bool(const Model&)> pendiente;
  static bool resultado_pendiente(const Model& model) { return pendiente && pendiente(model); }
  static Model entrada_sin_tomar(Model model, size_t cuantas) {
    model.log.push_back("sin tomar " + std::to_string(cuantas));
    return model;
  }

  static std::optional<Msg> on_key(const Model&, const KeyEvent& key) {
    if (const auto* n = std::get_if<dravel_entrada::Named>(&key.key);
        deja_paginas && n &&
        (n->key == dravel_entrada::NamedKey::PageUp ||
         n->key == dravel_entrada::NamedKey::PageDown || n->key == dravel_entrada::NamedKey::Home ||
         n->key == dravel_entrada::NamedKey::End))
      return std::nullopt;
    std::string nombre;
    if (const auto* c = std::get_if<dravel_entrada::Character>(&key.key))
      nombre = c->text;
    else
      nombre = "#" + std::to_string(static_cast<int>(std::get<dravel_entrada::Named>(key.key).key));
    return Msg{std::string(key.state == dravel_entrada::KeyState::Pressed ? "key " : "up ") +
               nombre + (key.repeat ? " r" : "")};
  }
  static std::string_view title() { return "entrada"; }
  static std::optional<std::vector<uint8_t>> dormir(const Model&) { return std::nullopt; }
  static std::optional<Model> despertar(std::span<const uint8_t>, const Handle<Msg>&) {
    return std::nullopt;
  }
};

static_assert(App<AppEntrada>);

using Msg = AppEntrada::Msg;
using V = AppEntrada::V;

// A node at (x, y) sized w × h inside the window.
inline V en(float x, float y, float w, float h, V view = V()) {
  namespace fx = dravel_flex;
  view.style.position = fx::Position::Absolute;
  view.style.inset.left = fx::Length::px(x);
  view.style.inset.top = fx::Length::px(y);
  view.style.size = {fx::Length::px(w), fx::Length::px(h)};
  return view;
}
inline V raiz_de(std::vector<V> children) {
  namespace fx = dravel_flex;
  V root = V().children(std::move(children));
  root.style.size = {fx::Length::percent(1.0f), fx::Length::percent(1.0f)};
  return root;
}
template <typename... Vs>
V raiz(Vs... views) {
  std::vector<V> children;
  (children.push_back(std::move(views)), ...);
  return raiz_de(std::move(children));
}
template <typename F>
inline dravel_compositor::PointHandler punto(F f) {
  return std::make_shared<const dravel_compositor::PointHandler::element_type>(
      [f](float a, float b, float c, float d) -> std::optional<Message> {
        return Message(Msg{f(a, b, c, d)});
      });
}
inline std::optional<Message> msg(std::string texto) { return Message(Msg{std::move(texto)}); }

}  // namespace dravel_ui::prueba
