// `ormelan carpeta`: the community folder that the window opens, and whether it holds a
// community, for whoever starts the window (scripts/start) to open the same folder the
// program would, by the program's own rule.
#include <fmt/format.h>
#include <ormelan_store/almacen.h>

#include <ostream>

#include "ordenes.h"

namespace ormelan_comandos::ordenes {

std::expected<int, internos::Falla> carpeta(const Leidos& leidos, Contexto& contexto) {
  if (!leidos.posicionales.empty())
    return internos::uso(fmt::format("{} sobra", internos::dato(leidos.posicionales.front())));
  const std::filesystem::path carpeta = internos::carpeta_de(contexto);
  const ormelan_store::Almacen almacen(carpeta);
  // The path's bytes as they stand, not shown: a script reads them back to the byte,
  // whatever the folder's name holds (bytes that are not UTF-8, spaces, line ends).
  const std::string& bytes = carpeta.native();
  contexto.salida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  contexto.salida << '\n';
  return almacen.hay_ayllu() ? kBien : kRechazo;
}

}  // namespace ormelan_comandos::ordenes
