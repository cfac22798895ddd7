// `ormelan ejemplo <carpeta>`: a sample community for a first look, made with the other
// commands: three members, a call with an open, a secret and an informing item, and the book
// opened. It is made whole in a folder of its own beside the target and moved into place, so
// that a full disk or a kill leaves the whole sample or nothing of it, and the command runs
// again once the disk has room.
#include <fmt/format.h>
#include <ormelan_store/almacen.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "mudanza.h"
#include "ordenes.h"

namespace ormelan_comandos {

const PasosDelEjemplo& pasos_del_ejemplo() {
  static const PasosDelEjemplo pasos{
      .constituir = {"constituir", "--umbral", "2", "--enmienda", "3", "ana", "beto", "ceci"},
      .convocar = {"convocar",
                   "--como",
                   "ana",
                   "--inicia",
                   "+10d",
                   "--quorum",
                   "2",
                   "--lugar",
                   "Casa comunal",
                   "--punto",
                   "1:Faena",
                   "--propuesta",
                   "1:Faena de limpieza del canal",
                   "--punto",
                   "2:Cuota",
                   "--propuesta",
                   "2:Cuota para la bomba de agua",
                   "--secreto",
                   "2",
                   "--punto",
                   "3:Informe de la directiva",
                   "--informa",
                   "3"},
      .libro_abrir = {"libro", "abrir", "--operador", "ana", "--firman", "ana,beto"},
  };
  return pasos;
}

namespace ordenes {

namespace fs = std::filesystem;

namespace {

// What a step said, as `ejemplo` says it: a line a step begins with its own name
// ("ormelan constituir: …") begins with "ormelan ejemplo: ", since the person ran `ejemplo`.
std::string como_ejemplo(std::string_view texto) {
  constexpr std::string_view kPasos[] = {"constituir", "convocar", "libro abrir"};
  std::string out;
  while (!texto.empty()) {
    const size_t fin = std::min(texto.find('\n'), texto.size() - 1) + 1;
    std::string_view linea = texto.substr(0, fin);
    texto.remove_prefix(fin);
    for (std::string_view paso : kPasos) {
      const std::string prefijo = fmt::format("ormelan {}: ", paso);
      if (linea.starts_with(prefijo)) {
        linea.remove_prefix(prefijo.size());
        out += "ormelan ejemplo: ";
        break;
      }
    }
    out += linea;
  }
  return out;
}

}  // namespace

Hecho ejemplo(const Leidos& leidos, Contexto& contexto) {
  if (leidos.posicionales.size() != 1)
    return internos::uso("ejemplo lleva una carpeta, la del ayllu de muestra");
  const fs::path dada = leidos.posicionales.front();
  const fs::path destino = TRY(mudanza::destino(dada, mudanza::Obra::Ejemplo));
  // The steps work in a folder inside the prepared one, whose lock is held until the end, so
  // that another run's clean-up leaves it alone.
  const mudanza::Preparada preparada = TRY(mudanza::preparar(destino, mudanza::Obra::Ejemplo));
  const fs::path muestra = preparada.ruta / "ayllu";
  // What the steps say waits until the sample is in place, and names the target: nothing is
  // said of a step that is then undone, nor of the folder it was made in.
  const auto nombrando = [&](const std::string& texto) {
    return mudanza::nombrando(texto, internos::mostrar(muestra), internos::mostrar(destino));
  };
  std::ostringstream salida, errores;
  Contexto propio{salida, errores, contexto.entrada, contexto.ahora, muestra};
  const PasosDelEjemplo& pasos = pasos_del_ejemplo();
  Hecho hecho;
  // Each step says for itself what it refused.
  for (const auto* paso : {&pasos.constituir, &pasos.convocar, &pasos.libro_abrir}) {
    if (!hecho) break;
    if (const int codigo = ejecutar(*paso, propio); codigo != kBien)
      hecho = std::unexpected(internos::Falla{codigo, ""});
  }
  if (hecho) hecho = mudanza::mudar(muestra, destino, mudanza::Obra::Ejemplo);
  std::error_code e;
  fs::remove_all(preparada.ruta, e);
  contexto.errores << como_ejemplo(nombrando(errores.str()));
  if (!hecho) return hecho;
  contexto.salida << nombrando(salida.str());
  contexto.salida << fmt::format(
      "ayllu de muestra listo en {}: ábrelo con ORMELAN_HOME={} ormelan\n", internos::mostrar(dada),
      internos::mostrar(dada));
  return {};
}

}  // namespace ordenes

}  // namespace ormelan_comandos
