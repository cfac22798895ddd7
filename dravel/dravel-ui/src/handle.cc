#include "dravel_ui/handle.h"

#include <fmt/format.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "fatal.h"

namespace dravel_ui {

namespace {

std::atomic<bool> HILOS_SUELTOS{false};

// One unnamed thread with the default stack, detached at once.
template <typename F>
void lanzar(F&& cuerpo) {
  marcar_hilo_suelto();
  try {
    std::thread(std::forward<F>(cuerpo)).detach();
  } catch (const std::system_error& e) {
    fatal(fmt::format("failed to spawn thread: {}", e.what()));
  }
}

}  // namespace

bool hay_hilos_sueltos() { return HILOS_SUELTOS.load(std::memory_order_acquire); }
void marcar_hilo_suelto() { HILOS_SUELTOS.store(true, std::memory_order_release); }

AnyHandle::Variante AnyHandle::variante() const {
  switch (estado_.index()) {
    case 0:
      return Variante::Proxy;
    case 1:
      return Variante::Discard;
    default:
      return Variante::Callback;
  }
}

void AnyHandle::spawn(Job job) const {
  std::visit(
      [&](const auto& destino) {
        using T = std::decay_t<decltype(destino)>;
        if constexpr (std::is_same_v<T, EventLoopProxy>) {
          lanzar([proxy = destino, job = std::move(job)]() mutable {
            // The channel wakes the loop only when it took the message; a loop that is gone
            // refuses it and the message is dropped here.
            proxy.send_event(user_event::Message{job()});
          });
        } else if constexpr (std::is_same_v<T, std::monostate>) {
          lanzar([job = std::move(job)]() mutable { (void)job(); });
        } else {
          lanzar([callback = destino, job = std::move(job)]() mutable { (*callback)(job()); });
        }
      },
      estado_);
}

}  // namespace dravel_ui
