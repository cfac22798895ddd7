// The background task handle: one job, one detached thread, one message.
//
// `spawn` starts the job on a new unnamed thread with the default stack size and returns at
// once; nothing records the thread, which is never joined, and threads still running when the
// process ends are cut off. What becomes of the job's message depends on the variant:
// - `Proxy`: it goes to the event loop as the user event `Message`, followed by one wake-up
//   of the UI thread; once the loop is gone it is dropped without a wake-up;
// - `Discard`: it is dropped on the job's thread;
// - `Callback`: the callback gets it on the job's thread.
// A thread that cannot be started is a fatal error ("failed to spawn thread"). Copies of a
// handle share the channel, the wake-up or the callback.
//
// `AnyHandle` is the handle as the toolkit holds it, with messages boxed; `Handle<Msg>` is
// the typed face the application sees.
//
// Thread-safety: `spawn` may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "dravel_ui/canal.h"

namespace dravel_ui {

using Job = std::move_only_function<Message()>;

class AnyHandle {
 public:
  enum class Variante { Proxy, Discard, Callback };
  using Callback = std::shared_ptr<const std::function<void(Message)>>;

  static AnyHandle proxy(EventLoopProxy proxy) { return AnyHandle(std::move(proxy)); }
  static AnyHandle discard() { return AnyHandle(std::monostate{}); }
  static AnyHandle callback(Callback callback) { return AnyHandle(std::move(callback)); }

  Variante variante() const;
  // The event loop's proxy of a `Proxy` handle.
  const EventLoopProxy* proxy() const { return std::get_if<EventLoopProxy>(&estado_); }
  void spawn(Job job) const;

 private:
  using Estado = std::variant<EventLoopProxy, std::monostate, Callback>;
  explicit AnyHandle(Estado estado) : estado_(std::move(estado)) {}
  Estado estado_;
};

// Whether any detached thread of this process (a job, or the settings watcher the runtime
// keeps) may still be running.
bool hay_hilos_sueltos();
// Records that a detached thread was started.
void marcar_hilo_suelto();

template <typename Msg>
class Handle {
 public:
  explicit Handle(AnyHandle core) : core_(std::move(core)) {}

  static Handle discard() { return Handle(AnyHandle::discard()); }
  // `callback` takes one `Msg` and may be called from any thread.
  template <typename F>
  static Handle callback(F&& callback) {
    return Handle(AnyHandle::callback(std::make_shared<const std::function<void(Message)>>(
        [callback = std::forward<F>(callback)](Message boxed) {
          if (auto message = std::move(boxed).template take<Msg>()) callback(std::move(*message));
        })));
  }

  // `job` takes nothing and returns one `Msg`; it must own what it uses.
  template <typename F>
  requires std::is_invocable_r_v<Msg, F&>
  void spawn(F&& job) const {
    core_.spawn([job = std::forward<F>(job)]() mutable { return Message(Msg(job())); });
  }

  const AnyHandle& core() const { return core_; }

 private:
  AnyHandle core_;
};

}  // namespace dravel_ui
