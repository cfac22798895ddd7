// The channel that carries user events from any thread to the UI thread, and the event
// loop's proxy made of its sending end and the wake-up of the UI thread.
//
// The channel is unbounded: sending never blocks. It closes when its receiver is gone (the
// event loop has ended); a send then fails and hands nothing over. The proxy sends an event
// and, only when the channel took it, wakes the UI thread once; the shell answers every
// wake-up by taking exactly one event from the channel.
//
// Thread-safety: senders, proxies and wake-ups may be used from any thread; the receiver
// belongs to the UI thread.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "dravel_ui/user_event.h"

namespace dravel_ui {

namespace detail {
struct EstadoCanal {
  std::mutex mutex;
  std::deque<UserEvent> cola;
  bool cerrado = false;
};
}  // namespace detail

class EmisorEventos {
 public:
  // False, with the event dropped, when the receiver is gone.
  bool enviar(UserEvent evento) const;

 private:
  friend struct Canal;
  explicit EmisorEventos(std::shared_ptr<detail::EstadoCanal> estado)
      : estado_(std::move(estado)) {}
  std::shared_ptr<detail::EstadoCanal> estado_;
};

class ReceptorEventos {
 public:
  ReceptorEventos(ReceptorEventos&&) noexcept = default;
  ReceptorEventos& operator=(ReceptorEventos&&) noexcept = default;
  ~ReceptorEventos();
  // The oldest queued event, if any. Never waits.
  std::optional<UserEvent> tomar();
  // Closes the channel: later sends fail; queued events are released.
  void cerrar();

 private:
  friend struct Canal;
  explicit ReceptorEventos(std::shared_ptr<detail::EstadoCanal> estado)
      : estado_(std::move(estado)) {}
  std::shared_ptr<detail::EstadoCanal> estado_;
};

struct Canal {
  static std::pair<EmisorEventos, ReceptorEventos> crear();
};

// Wakes the UI thread once; the shell's hidden target.
class Despertador {
 public:
  virtual ~Despertador() = default;
  virtual void despertar() = 0;
};

class EventLoopProxy {
 public:
  EventLoopProxy(EmisorEventos emisor, std::shared_ptr<Despertador> despertador)
      : emisor_(std::move(emisor)), despertador_(std::move(despertador)) {}
  // Queues the event and wakes the UI thread; false, with no wake-up, when the loop is gone.
  bool send_event(UserEvent evento) const;

 private:
  EmisorEventos emisor_;
  std::shared_ptr<Despertador> despertador_;
};

}  // namespace dravel_ui
