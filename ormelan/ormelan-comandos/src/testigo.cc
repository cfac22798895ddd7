// `ormelan testigo apartar`: a witness-head file that no longer reads is moved aside under a
// dated name, never deleted, so that entries into the book go on with a new list while the
// old one stays for whoever can mend it.
#include <fmt/format.h>
#include <ormelan_modelo/rastro.h>
#include <ormelan_modelo/testigo.h>
#include <ormelan_store/almacen.h>

#include <system_error>

#include "ordenes.h"

namespace ormelan_comandos::ordenes {

using internos::mostrar;
using internos::rechazo;
using internos::uso;
using ormelan_store::Entrada;

Hecho testigo_apartar(const Leidos& leidos, Contexto& contexto) {
  if (!leidos.posicionales.empty())
    return uso(fmt::format("{} sobra", internos::dato(leidos.posicionales.front())));
  const std::filesystem::path carpeta = internos::carpeta_de(contexto);
  const ormelan_store::Almacen almacen(carpeta);
  const std::string_view testigo = ormelan_store::nombre(Entrada::Testigo);
  if (!almacen.hay_testigo())
    return rechazo(
        fmt::format("no hay {} en {}: no hay nada que apartar", testigo, mostrar(carpeta)));
  auto cerrojo = almacen.bloquear();
  if (!cerrojo) return rechazo(mostrar(cerrojo.error()));
  const auto leido = ormelan_app::modelo::leer_testigo(almacen);
  if (leido)
    return rechazo(fmt::format("{} está sano ({}): no se aparta, es la memoria del testigo local",
                               mostrar(almacen.donde_testigo()),
                               internos::contado(leido->size(), "cabeza", "cabezas")));
  if (!almacen.hay_testigo())
    return rechazo(
        fmt::format("no hay {} en {}: no hay nada que apartar", testigo, mostrar(carpeta)));

  // Told before the move, while the file still stands where it was read.
  const std::string causa = internos::archivo_y_causa(leido.error());
  // What the witness saw, as far as it reads, stays evidence of the book once set aside: a book
  // that lacks it is told first, for setting the witness aside mends nothing of the book.
  ormelan_libro::Rastro rastro = ormelan_app::modelo::rastro_de(almacen);
  if (const auto bytes = almacen.testigo(64 << 20); bytes && *bytes) {
    auto vistas = ormelan_app::modelo::cabezas_legibles((*bytes)->bytes);
    rastro.apartadas.insert(rastro.apartadas.end(), vistas.begin(), vistas.end());
  }
  if (const auto incompleto = ormelan_app::modelo::libro_incompleto(almacen, rastro))
    contexto.salida << fmt::format(
        "aviso: el libro de {} no tiene todo lo que este testigo vio, y apartarlo no lo "
        "arregla: {}\n",
        mostrar(carpeta), mostrar(incompleto->aviso));
  // A dated name that no file holds yet; the move never replaces one.
  const auto apartado = almacen.apartar_testigo(internos::sello_de_tiempo(contexto.ahora()));
  if (!apartado) return rechazo(mostrar(apartado.error()));
  contexto.salida << fmt::format(
      "apartado {} como {} ({}): el próximo asiento en el libro empieza una lista de "
      "testigos nueva; el archivo apartado no se borra\n",
      testigo, *apartado, causa);
  return {};
}

}  // namespace ormelan_comandos::ordenes
