// `ormelan testigo apartar`: a witness-head file that no longer reads is moved aside under a
// dated name, never deleted, so that entries into the book go on with a new list while the
// old one stays for whoever can mend it.
#include <fmt/format.h>
#include <marlit_core/llaves.h>
#include <ormelan_libro/libro.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_modelo/rastro.h>
#include <ormelan_modelo/testigo.h>
#include <ormelan_store/almacen.h>

#include <span>
#include <system_error>
#include <vector>

#include "ordenes.h"

namespace ormelan_comandos::ordenes {

using internos::mostrar;
using internos::rechazo;
using internos::uso;
using ormelan_store::Entrada;

namespace {

// What becomes of the certificates given out under the heads of a witness file about to be set
// aside, whose heads read as far as `vistas`: those heads still count over the folder, the
// others are amber there until the next entry (when `asienta`, the book takes one) anchors a
// head the new list sees, and the folder's book proves them its own; elsewhere a witness that
// holds only the new list began after them.
std::string constancias_dadas(const ormelan_store::Almacen& almacen,
                              std::span<const marlit_core::tipos::Cabeza> vistas, bool asienta) {
  const auto libro = almacen.libro();
  const marlit_core::tipos::Cabeza* hasta = nullptr;
  for (const marlit_core::tipos::Cabeza& cabeza : vistas)
    if (libro && cabeza.llave == libro->par.public_key() && cabeza.libro == ormelan_libro::kLibro &&
        marlit_core::verificar_hash(cabeza.llave, cabeza.canonico(), cabeza.firma) &&
        (!hasta || cabeza.tamano > hasta->tamano))
      hasta = &cabeza;
  std::string dicho =
      "las constancias ya entregadas no se vuelven falsas: «ormelan verificar» sobre esta "
      "carpeta sigue contando lo que se lee del archivo apartado";
  if (hasta)
    dicho += fmt::format(
        ", que llega hasta la cabeza de {}, del {}: las de esas cabezas siguen dando VERDE, y las "
        "de cabezas posteriores dan ÁMBAR",
        internos::contado(hasta->tamano, "acto", "actos"),
        ormelan_app::modelo::fecha(hasta->momento));
  else
    dicho += ", donde no se lee ninguna cabeza de este libro: todas dan ÁMBAR";
  if (libro && asienta)
    dicho +=
        ", nunca ROJO, hasta el próximo asiento; desde él dan VERDE aquí, porque el libro de esta "
        "carpeta las tiene por suyas y el testigo local lo ve seguir";
  else
    dicho += ", nunca ROJO";
  return dicho +
         ". Fuera de esta carpeta, quien las compruebe solo con la lista nueva las ve ÁMBAR: ese "
         "testigo empezó después de ellas";
}

}  // namespace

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
  std::vector<marlit_core::tipos::Cabeza> vistas;
  if (const auto bytes = almacen.testigo(64 << 20); bytes && *bytes)
    vistas = ormelan_app::modelo::cabezas_legibles((*bytes)->bytes);
  rastro.apartadas.insert(rastro.apartadas.end(), vistas.begin(), vistas.end());
  const auto incompleto = ormelan_app::modelo::libro_incompleto(almacen, rastro);
  if (incompleto)
    contexto.salida << fmt::format(
        "aviso: el libro de {} no tiene todo lo que este testigo vio, y apartarlo no lo "
        "arregla: {}\n",
        mostrar(carpeta), mostrar(incompleto->aviso));
  contexto.salida << constancias_dadas(almacen, vistas, !incompleto) << "\n";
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
