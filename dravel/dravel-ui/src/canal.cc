/*
 * Queues events from senders to one receiver, and hands a single path answer to a blocked waiter.
 * The two ends of each share one mutex-guarded state; closing the receiver makes later sends
 * return false.
 */
#include "dravel_ui/canal.h"

namespace dravel_ui {

bool EmisorEventos::enviar(UserEvent evento) const {
  std::lock_guard lock(estado_->mutex);
  if (estado_->cerrado) return false;
  estado_->cola.push_back(std::move(evento));
  return true;
}

ReceptorEventos::~ReceptorEventos() { cerrar(); }

std::optional<UserEvent> ReceptorEventos::tomar() {
  std::lock_guard lock(estado_->mutex);
  if (estado_->cola.empty()) return std::nullopt;
  UserEvent evento = std::move(estado_->cola.front());
  estado_->cola.pop_front();
  return evento;
}

void ReceptorEventos::cerrar() {
  // The destructor also comes through here, so a receiver without a state must be accepted.
  if (!estado_) return;
  std::deque<UserEvent> restantes;
  {
    std::lock_guard lock(estado_->mutex);
    // Set under the lock that enviar checks it under, so no event can join the queue after the
    // swap.
    estado_->cerrado = true;
    restantes.swap(estado_->cola);
  }
  // Released outside the lock: an event's message may own anything.
}

std::pair<EmisorEventos, ReceptorEventos> Canal::crear() {
  auto estado = std::make_shared<detail::EstadoCanal>();
  return {EmisorEventos(estado), ReceptorEventos(estado)};
}

bool EventLoopProxy::send_event(UserEvent evento) const {
  // Queue first, wake second: the woken loop then finds the event.
  if (!emisor_.enviar(std::move(evento))) return false;
  despertador_->despertar();
  return true;
}

std::pair<RespuestaRuta, std::shared_ptr<RespuestaRuta::Estado>> RespuestaRuta::crear() {
  auto estado = std::make_shared<Estado>();
  return {RespuestaRuta(estado), estado};
}

void RespuestaRuta::responder(std::optional<std::string> ruta) const {
  {
    std::lock_guard lock(estado_->mutex);
    // The first answer wins, even an empty one.
    if (estado_->respondida) return;
    estado_->respondida = true;
    estado_->ruta = std::move(ruta);
  }
  estado_->listo.notify_all();
}

std::optional<std::string> RespuestaRuta::esperar(Estado& estado) {
  std::unique_lock lock(estado.mutex);
  // The predicate covers an answer given before the wait and spurious wakeups.
  estado.listo.wait(lock, [&] { return estado.respondida; });
  return estado.ruta;
}

}  // namespace dravel_ui
