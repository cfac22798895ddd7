// `ormelan ejemplo <carpeta>`: a sample community for a first look, made with the other
// commands: three members, a call with an open, a secret and an informing item, and the book
// opened.
#include <fmt/format.h>

#include <string>
#include <vector>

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

Hecho ejemplo(const Leidos& leidos, Contexto& contexto) {
  if (leidos.posicionales.size() != 1)
    return internos::uso("ejemplo lleva una carpeta, la del ayllu de muestra");
  Contexto propio = contexto;
  propio.carpeta = leidos.posicionales.front();
  const PasosDelEjemplo& pasos = pasos_del_ejemplo();
  // Each step says for itself what it refused.
  for (const auto* paso : {&pasos.constituir, &pasos.convocar, &pasos.libro_abrir})
    if (const int codigo = ejecutar(*paso, propio); codigo != kBien)
      return std::unexpected(internos::Falla{codigo, ""});
  contexto.salida << fmt::format(
      "ayllu de muestra listo en {}: ábrelo con ORMELAN_HOME={} ormelan\n",
      internos::mostrar(*propio.carpeta), internos::mostrar(*propio.carpeta));
  return {};
}

}  // namespace ordenes

}  // namespace ormelan_comandos
