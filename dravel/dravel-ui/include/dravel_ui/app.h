// The application interface.
//
// An application is one type whose static operations the runtime calls, all on the UI thread:
//
//   struct MiApp {
//     using Model = ...;  // the whole state; moved, never copied
//     using Msg = ...;    // cloneable; made by views, key handlers and jobs on any thread
//     static Model init(const Handle<Msg>&);
//     static Model update(Model, Msg, const Handle<Msg>&);
//     static View<Msg> view(const Model&);
//     static std::optional<Msg> on_key(const Model&, const KeyEvent&);
//     static std::string_view title();
//     static std::optional<std::vector<uint8_t>> dormir(const Model&);
//     static std::optional<Model> despertar(std::span<const uint8_t>, const Handle<Msg>&);
//     // optional: view_overlay(const Model&) -> std::optional<View<Msg>>,
//     //           on_file_drop(const Model&, std::string) -> std::optional<Msg>,
//     //           titulo(const Model&) -> std::string (the window's title for this model,
//     //           which names what it shows; without it, `title()` always),
//     //           resultado_pendiente(const Model&) -> bool (an action the user started has
//     //           not yet shown its result: the keys, clicks and reader's actions that come
//     //           meanwhile are held and then taken against the screen the result leaves),
//     //           entrada_sin_tomar(Model, size_t) -> Model (the result took too long and that
//     //           many held presses were let go untaken: the model that tells the user so)
//   };
//
// and the program's main function calls `dravel_ui::run<MiApp>()` (run.h). `init` runs once per
// process, at the first resume; `dormir` and `despertar` are never called by the runtime.
#pragma once

#include <dravel_compositor/view.h>
#include <dravel_entrada/tecla.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dravel_ui/handle.h"
#include "dravel_ui/servicios.h"

namespace dravel_ui {

using dravel_compositor::View;
using dravel_compositor::ViewNode;
using dravel_entrada::KeyEvent;

template <typename A>
concept App = std::movable<typename A::Model> && std::copy_constructible<typename A::Msg> &&
    std::movable<typename A::Msg> &&
    requires(const Handle<typename A::Msg>& handle, typename A::Model model,
             typename A::Msg message, const typename A::Model& lent, const KeyEvent& key,
             std::span<const uint8_t> bytes) {
  { A::init(handle) } -> std::same_as<typename A::Model>;
  { A::update(std::move(model), std::move(message), handle) } -> std::same_as<typename A::Model>;
  { A::view(lent) } -> std::convertible_to<View<typename A::Msg>>;
  { A::on_key(lent, key) } -> std::same_as<std::optional<typename A::Msg>>;
  { A::title() } -> std::convertible_to<std::string_view>;
  { A::dormir(lent) } -> std::same_as<std::optional<std::vector<uint8_t>>>;
  { A::despertar(bytes, handle) } -> std::same_as<std::optional<typename A::Model>>;
};

// The application's model as the toolkit holds it: one heap value of the application's
// type, moved and never copied.
class ModelBox {
 public:
  ModelBox() = default;
  template <typename M>
  static ModelBox of(M&& model) {
    using T = std::remove_cvref_t<M>;
    ModelBox box;
    box.object_ = new T(std::forward<M>(model));
    box.release_ = [](void* object) { delete static_cast<T*>(object); };
    return box;
  }
  ModelBox(ModelBox&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)), release_(other.release_) {}
  ModelBox& operator=(ModelBox&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
      release_ = other.release_;
    }
    return *this;
  }
  ModelBox(const ModelBox&) = delete;
  ModelBox& operator=(const ModelBox&) = delete;
  ~ModelBox() { reset(); }

  explicit operator bool() const { return object_ != nullptr; }
  template <typename M>
  M& get() const {
    return *static_cast<M*>(object_);
  }

 private:
  void reset() {
    if (object_ != nullptr) release_(std::exchange(object_, nullptr));
  }
  void* object_ = nullptr;
  void (*release_)(void*) = nullptr;
};

// The application as the runtime calls it, with boxed models and messages. A message of
// another type than the application's is ignored.
class AppBridge {
 public:
  virtual ~AppBridge() = default;
  virtual ModelBox init(const AnyHandle& handle) = 0;
  // Moves the model out of `model`, updates it and moves the result back in.
  virtual void update(ModelBox& model, Message message, const AnyHandle& handle) = 0;
  virtual ViewNode view(const ModelBox& model) = 0;
  virtual std::optional<ViewNode> view_overlay(const ModelBox& model) = 0;
  virtual std::optional<Message> on_key(const ModelBox& model, const KeyEvent& event) = 0;
  virtual std::optional<Message> on_file_drop(const ModelBox& model, std::string ruta) = 0;
  virtual std::string title() = 0;
  // The window's title for the model, when the application names one.
  virtual std::optional<std::string> titulo(const ModelBox&) { return std::nullopt; }
  // Whether an action's result is still to come, so that input waits for it.
  virtual bool resultado_pendiente(const ModelBox&) { return false; }
  // The held input let go: `cuantas` presses were not taken.
  virtual void entrada_sin_tomar(ModelBox&, size_t) {}
};

namespace detail {

template <App A>
class AppAdapter final : public AppBridge {
  using Model = typename A::Model;
  using Msg = typename A::Msg;

 public:
  ModelBox init(const AnyHandle& handle) override {
    return ModelBox::of(A::init(Handle<Msg>(handle)));
  }
  void update(ModelBox& model, Message message, const AnyHandle& handle) override {
    std::optional<Msg> typed = std::move(message).template take<Msg>();
    if (!typed) return;
    Model& slot = model.template get<Model>();
    slot = A::update(std::move(slot), std::move(*typed), Handle<Msg>(handle));
  }
  ViewNode view(const ModelBox& model) override {
    return ViewNode(View<Msg>(A::view(model.template get<Model>())));
  }
  std::optional<ViewNode> view_overlay(const ModelBox& model) override {
    if constexpr (requires { A::view_overlay(model.template get<Model>()); }) {
      std::optional<View<Msg>> overlay = A::view_overlay(model.template get<Model>());
      if (!overlay) return std::nullopt;
      return ViewNode(std::move(*overlay));
    } else {
      return std::nullopt;
    }
  }
  std::optional<Message> on_key(const ModelBox& model, const KeyEvent& event) override {
    return boxed(A::on_key(model.template get<Model>(), event));
  }
  std::optional<Message> on_file_drop(const ModelBox& model, std::string ruta) override {
    if constexpr (requires { A::on_file_drop(model.template get<Model>(), std::move(ruta)); }) {
      return boxed(A::on_file_drop(model.template get<Model>(), std::move(ruta)));
    } else {
      return std::nullopt;
    }
  }
  std::string title() override { return std::string(A::title()); }
  std::optional<std::string> titulo(const ModelBox& model) override {
    if constexpr (requires { A::titulo(model.template get<Model>()); }) {
      return std::string(A::titulo(model.template get<Model>()));
    } else {
      return std::nullopt;
    }
  }
  bool resultado_pendiente(const ModelBox& model) override {
    if constexpr (requires { A::resultado_pendiente(model.template get<Model>()); }) {
      return A::resultado_pendiente(model.template get<Model>());
    } else {
      return false;
    }
  }
  void entrada_sin_tomar(ModelBox& model, size_t cuantas) override {
    if constexpr (requires(Model m) { A::entrada_sin_tomar(std::move(m), cuantas); }) {
      Model& slot = model.template get<Model>();
      slot = A::entrada_sin_tomar(std::move(slot), cuantas);
    }
  }

 private:
  static std::optional<Message> boxed(std::optional<Msg> message) {
    if (!message) return std::nullopt;
    return Message(std::move(*message));
  }
};

}  // namespace detail

}  // namespace dravel_ui
