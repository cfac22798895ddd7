// `ormelan testigo apartar`: a witness-head file that no longer reads is moved aside under a
// dated name, never deleted, so that entries into the book go on with a new list while the
// old one stays for whoever can mend it.
#include <archivo/archivo.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <ormelan_modelo/testigo.h>
#include <ormelan_store/almacen.h>
#include <stdio.h>

#include <cerrno>
#include <system_error>

#include "ordenes.h"

namespace ormelan_comandos::ordenes {

using internos::mostrar;
using internos::rechazo;
using internos::uso;

Hecho testigo_apartar(const Leidos& leidos, Contexto& contexto) {
  if (!leidos.posicionales.empty())
    return uso(fmt::format("{} sobra", internos::dato(leidos.posicionales.front())));
  const ormelan_store::Almacen almacen(internos::carpeta_de(contexto));
  const auto ruta = almacen.ruta(ormelan_app::modelo::kTestigo);
  if (!ruta) return rechazo("testigo");
  if (!internos::existe(*ruta))
    return rechazo(fmt::format("no hay {} en {}: no hay nada que apartar",
                               ormelan_app::modelo::kTestigo, mostrar(almacen.dir())));
  auto cerrojo = almacen.bloquear();
  if (!cerrojo) return rechazo(mostrar(cerrojo.error()));
  const auto leido = ormelan_app::modelo::leer_testigo(almacen);
  if (leido)
    return rechazo(fmt::format("{} está sano ({}): no se aparta, es la memoria del testigo local",
                               mostrar(*ruta),
                               internos::contado(leido->size(), "cabeza", "cabezas")));
  if (!internos::existe(*ruta))
    return rechazo(fmt::format("no hay {} en {}: no hay nada que apartar",
                               ormelan_app::modelo::kTestigo, mostrar(almacen.dir())));

  // A dated name that no file holds yet; the rename never replaces one.
  const std::string base = std::string(ormelan_app::modelo::kTestigo) + ".apartado-" +
                           internos::sello_de_tiempo(contexto.ahora());
  for (int intento = 1; intento < 1000; ++intento) {
    const std::string nombre = intento == 1 ? base : fmt::format("{}-{}", base, intento);
    const auto destino = almacen.dir() / nombre;
    if (::renameat2(AT_FDCWD, ruta->c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0) {
      archivo::sincronizar_carpeta(almacen.dir());
      contexto.salida << fmt::format(
          "apartado {} como {} ({}): el próximo asiento en el libro empieza una lista de "
          "testigos nueva; el archivo apartado no se borra\n",
          ormelan_app::modelo::kTestigo, nombre, mostrar(leido.error()));
      return {};
    }
    if (errno != EEXIST)
      return rechazo(fmt::format("no pude apartar {}: {}", mostrar(*ruta),
                                 std::generic_category().message(errno)));
  }
  return rechazo(fmt::format("no encuentro un nombre libre para apartar {}", mostrar(*ruta)));
}

}  // namespace ormelan_comandos::ordenes
