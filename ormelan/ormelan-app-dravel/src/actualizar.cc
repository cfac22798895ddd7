#include "ormelan_app/actualizar.h"

#include <fmt/format.h>
#include <ormelan_modelo/acciones.h>

#include <string>
#include <type_traits>
#include <utility>

namespace ormelan_app {

namespace {

using ormelan_store::Almacen;

using modelo::kPantallas;

// A load's result, carrying the number its load took when it started.
Msg cargado(Modelo modelo, uint64_t carga) {
  modelo.espera.carga = carga;
  return msg::Cargado{Caja<Modelo>(std::move(modelo))};
}

// The number of a load that starts now: every load of the process is numbered in the order
// it starts, on the UI thread.
uint64_t nueva_carga() {
  static uint64_t ultima = 0;
  return ++ultima;
}

Msg hecho_de(const modelo::Hecho& resultado, std::optional<std::string> de) {
  if (resultado) return msg::Hecho{std::nullopt, std::move(de)};
  return msg::Hecho{resultado.error().display(), std::move(de)};
}

// The job of an action taken by the member `de`: it owns the folder and the payload and
// reports the outcome.
template <typename Accion>
void lanzar_accion(const Modelo& modelo, const Lanzador& lanzar, std::optional<std::string> de,
                   Accion accion) {
  lanzar(
      [carpeta = modelo.ventana.carpeta, de = std::move(de), accion = std::move(accion)]() mutable {
        return hecho_de(accion(modelo::almacen_de(carpeta)), std::move(de));
      });
}

// A load's result takes the place of what was read and of the book kept for the next load;
// the window's own state stays as the user left it. A window with no member chosen yet takes
// the one the load proposes, the folder is the one the load was given, and the book screen
// shows the book's last act anew.
void aplicar_cargado(Modelo& modelo, Modelo nuevo) {
  if (nuevo.espera.carga != 0) modelo.espera.carga_aplicada = nuevo.espera.carga;
  modelo.leido = std::move(nuevo.leido);
  modelo.libro_guardado = std::move(nuevo.libro_guardado);
  Ventana& ventana = modelo.ventana;
  if (!ventana.yo) ventana.yo = std::move(nuevo.ventana.yo);
  if (nuevo.ventana.carpeta) ventana.carpeta = std::move(nuevo.ventana.carpeta);
  ventana.acta_elegida.reset();
}

}  // namespace

Modelo arranque_en(const std::optional<std::filesystem::path>& carpeta, const Lanzador& lanzar) {
  lanzar([carpeta = carpeta, carga = nueva_carga()] {
    // An entry into the book that a kill cut short is finished before anything is read.
    modelo::terminar_asiento(modelo::almacen_de(carpeta));
    return cargado(modelo::cargar_sin_libro_en(carpeta, Vista::Asamblea, std::nullopt), carga);
  });
  Modelo modelo = Modelo::vacio(std::string(kAbriendo));
  modelo.ventana.carpeta = carpeta;
  return modelo;
}

Modelo arranque(const Lanzador& lanzar) { return arranque_en(std::nullopt, lanzar); }

void recargar(const Modelo& modelo, const Lanzador& lanzar) {
  const Ventana& v = modelo.ventana;
  lanzar([carpeta = v.carpeta, vista = v.vista, yo = v.yo, carga = nueva_carga()] {
    return cargado(modelo::cargar_en(carpeta, vista, yo), carga);
  });
}

void recargar_tras_accion(Modelo& modelo, const Lanzador& lanzar) {
  const Ventana& v = modelo.ventana;
  const uint64_t carga = nueva_carga();
  lanzar([carpeta = v.carpeta, vista = v.vista, yo = v.yo,
          previo = std::move(modelo.libro_guardado), carga]() mutable {
    return cargado(modelo::recargar_en(carpeta, vista, yo, std::move(previo)), carga);
  });
  modelo.libro_guardado = {};
  // The action's outcome shows once this load is applied.
  modelo.espera.carga_esperada = carga;
}

Modelo actualizar(Modelo modelo, Msg mensaje, const Lanzador& lanzar) {
  Ventana& ventana = modelo.ventana;
  std::visit(
      [&](auto&& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, msg::Cargado>) {
          // A load that started before one already applied read an older folder: the screen
          // never goes back to it.
          if (m.modelo->espera.carga != 0 && m.modelo->espera.carga < modelo.espera.carga_aplicada)
            return;
          aplicar_cargado(modelo, std::move(m.modelo).sacar());
          // The outcome the window held input for is shown now: what the line told of the
          // input dropped meanwhile is over.
          if (!modelo.espera.pendiente()) ventana.aviso_sin_tomar.reset();
          // The screens are up; the book they wait for is verified now.
          if (modelo.libro_por_verificar()) recargar(modelo, lanzar);
        } else if constexpr (std::is_same_v<M, msg::Mostrar>) {
          ventana.vista = m.vista;
          if (m.vista == Vista::Libro) ventana.traer_acta_mostrada = true;
        } else if constexpr (std::is_same_v<M, msg::ElegirActa>) {
          ventana.acta_elegida = m.numero;
          ventana.traer_acta_mostrada = true;
        } else if constexpr (std::is_same_v<M, msg::DesplazarActas>) {
          ventana.desplazamiento_actas = m.x;
          ventana.traer_acta_mostrada = false;
        } else if constexpr (std::is_same_v<M, msg::ElegirYo>) {
          // A notice an action left belongs to the member who acted: above another member's
          // screens it would read as theirs. The load's own notices are the folder's and stay.
          if (ventana.yo != m.alias) {
            ventana.aviso_de_accion.reset();
            ventana.foco_de_accion.reset();
          }
          ventana.yo = std::move(m.alias);
        } else if constexpr (std::is_same_v<M, msg::Hecho>) {
          if (modelo.espera.acciones > 0) --modelo.espera.acciones;
          // The outcome of another member's action, chosen away from while it ran, is not this
          // member's notice: the reload still shows what it did.
          if (m.de && m.de != ventana.yo)
            ventana.aviso_de_accion.reset();
          else
            ventana.aviso_de_accion = std::move(m.error);
          recargar_tras_accion(modelo, lanzar);
        } else if constexpr (std::is_same_v<M, msg::Recargar>) {
          ventana.aviso_de_accion.reset();
          ventana.foco_de_accion.reset();
          recargar(modelo, lanzar);
        } else {
          // One of the six actions: its job, and the last action's error is let go; the control
          // pressed is remembered, for the notice its outcome may leave.
          ventana.aviso_de_accion.reset();
          ventana.foco_de_accion = clave_de_foco(m);
          ++modelo.espera.acciones;
          if constexpr (std::is_same_v<M, msg::Asistir>) {
            lanzar_accion(modelo, lanzar, m.alias,
                          [m](const Almacen& c) { return modelo::asistir(c, m.alias, m.visto); });
          } else if constexpr (std::is_same_v<M, msg::Votar>) {
            lanzar_accion(modelo, lanzar, m.alias, [m](const Almacen& c) {
              return modelo::votar(c, m.alias, m.clave, m.eleccion, modelo::azar_del_sistema,
                                   m.visto);
            });
          } else if constexpr (std::is_same_v<M, msg::AbrirSobre>) {
            // An envelope opened already is opened again as ever; the press then tells the
            // user, in the notice, that it was open and how it counts, since nothing else on
            // the screen changes. The notice went with the last action's error, so that it
            // comes up anew each time.
            std::optional<std::string> ya_abierto;
            for (const modelo::FilaPunto& p : modelo.puntos())
              if (const modelo::VotoPropio* propio = p.de(m.alias);
                  p.clave == m.clave && propio && propio->mi_apertura)
                ya_abierto = p.sobre_abierto_dicho(*propio, true);
            lanzar([carpeta = ventana.carpeta, m = std::move(m), ya_abierto] {
              const modelo::Hecho hecho =
                  modelo::abrir_sobre(modelo::almacen_de(carpeta), m.alias, m.clave, m.visto);
              if (hecho && ya_abierto) return Msg(msg::Hecho{*ya_abierto, m.alias});
              return hecho_de(hecho, m.alias);
            });
          } else if constexpr (std::is_same_v<M, msg::Cerrar>) {
            lanzar_accion(modelo, lanzar, std::nullopt, [m = std::move(m)](const Almacen& c) {
              return modelo::cerrar(c, 0, m.visto);
            });
          } else if constexpr (std::is_same_v<M, msg::Firmar>) {
            lanzar_accion(modelo, lanzar, m.alias, [m](const Almacen& c) {
              return modelo::firmar(c, m.alias, std::nullopt, m.visto);
            });
          } else {
            static_assert(std::is_same_v<M, msg::Asentar>);
            lanzar_accion(modelo, lanzar, m.alias, [m](const Almacen& c) {
              return modelo::asentar(c, m.alias, std::nullopt, m.visto);
            });
          }
        }
      },
      std::move(mensaje));
  return modelo;
}

Modelo entrada_sin_tomar(Modelo modelo, size_t cuantas) {
  modelo.ventana.aviso_sin_tomar =
      cuantas == 1 ? std::string(
                         "la acción anterior tarda: no se tomó la tecla o el clic que vino "
                         "después; hazlo de nuevo")
                   : fmt::format(
                         "la acción anterior tarda: no se tomaron las {} teclas o clics que "
                         "vinieron después; hazlos de nuevo",
                         cuantas);
  return modelo;
}

namespace {

using dravel_entrada::destino_diente;
using dravel_entrada::SaltoDiente;

// The digit a key types, when its key is the one-byte character "0" to "9".
std::optional<size_t> digito(const dravel_entrada::Key& key) {
  const auto* c = std::get_if<dravel_entrada::Character>(&key);
  if (c == nullptr || c->text.size() != 1 || c->text[0] < '0' || c->text[0] > '9')
    return std::nullopt;
  return static_cast<size_t>(c->text[0] - '0');
}

bool es(const dravel_entrada::Key& key, dravel_entrada::NamedKey named) {
  const auto* n = std::get_if<dravel_entrada::Named>(&key);
  return n != nullptr && n->key == named;
}

// The jump a Ctrl combination asks for, if any.
std::optional<std::pair<SaltoDiente, size_t>> salto_ctrl(const dravel_entrada::KeyEvent& e) {
  using dravel_entrada::NamedKey;
  if (es(e.key, NamedKey::PageDown)) return std::pair{SaltoDiente::Siguiente, size_t{0}};
  if (es(e.key, NamedKey::PageUp)) return std::pair{SaltoDiente::Anterior, size_t{0}};
  if (es(e.key, NamedKey::Tab))
    return std::pair{e.modifiers.shift ? SaltoDiente::TabAtras : SaltoDiente::TabAdelante,
                     size_t{0}};
  if (e.modifiers.shift) return std::nullopt;
  const std::optional<size_t> d = digito(e.key);
  if (!d) return std::nullopt;
  if (*d == 0) return std::pair{SaltoDiente::Ultimo, size_t{0}};
  return std::pair{SaltoDiente::Directo, *d - 1};
}

Msg mostrar(size_t pantalla) { return msg::Mostrar{static_cast<Vista>(pantalla)}; }

}  // namespace

std::optional<Msg> on_key(const Modelo& modelo, const dravel_entrada::KeyEvent& evento) {
  if (evento.state == dravel_entrada::KeyState::Released) return std::nullopt;
  const auto& mods = evento.modifiers;
  if (mods.ctrl && !mods.alt && !mods.meta) {
    if (const auto salto = salto_ctrl(evento)) {
      const auto destino = destino_diente(salto->first, salto->second,
                                          static_cast<size_t>(modelo.ventana.vista), kPantallas);
      if (destino) return mostrar(*destino);
    }
  }
  if (es(evento.key, dravel_entrada::NamedKey::F5)) return msg::Recargar{};
  if (const std::optional<size_t> d = digito(evento.key); d && *d >= 1 && *d <= kPantallas)
    return mostrar(*d - 1);
  return std::nullopt;
}

}  // namespace ormelan_app
