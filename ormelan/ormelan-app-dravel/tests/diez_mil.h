// A book of many acts in a community folder of a test, as the window tests open it.
#pragma once

#include <format/cable.h>
#include <marlit_kelmo/puente.h>
#include <ormelan_libro/libro.h>
#include <ormelan_modelo/testigo.h>

#include <optional>
#include <string>
#include <vector>

#include "../../ormelan-modelo/tests/ayllu.h"

namespace ormelan_app::prueba {

// A book of ten thousand acts (or `cuantas`) entered by "ana", as the application enters
// minutes (the acts being hashes only), all under one witness head.
struct DiezMil {
  marlit_core::Registro libro;
  std::vector<marlit_core::tipos::Cabeza> cabezas;
  uint64_t primero = 0, ultimo = 0;  // the numbers of its first and last acts
};
// `cuantas` such acts entered into the book the folder holds already, anchored by one witness
// head.
inline std::optional<DiezMil> asentar_actas(Ayllu& ayllu, size_t cuantas) {
  DiezMil d{ayllu.libro(), {}};
  const auto funcionario = marlit_kelmo::par_de_identidad(*ayllu.almacen.semilla("ana"));
  if (!funcionario) return std::nullopt;
  for (size_t i = 0; i < cuantas; ++i) {
    marlit_core::tipos::Acto acto;
    acto.libro = std::string(ormelan_libro::kLibro);
    acto.tipo = "acta-asamblea";
    acto.contenido = format::cable::hash(base::as_bytes(std::to_string(i)));
    acto.momento = kConvocada + i;
    acto.referencias = {acto.contenido};
    d.ultimo = d.libro.asentar(*funcionario, acto);
    if (i == 0) d.primero = d.ultimo;
  }
  d.cabezas = {d.libro.anclar(kConvocada + 20'000)};
  if (!ayllu.almacen.guardar_libro(ayllu.semilla_cadena, d.libro) ||
      !modelo::guardar_testigo(ayllu.almacen, d.cabezas))
    return std::nullopt;
  return d;
}
inline std::optional<DiezMil> libro_de_actas(Ayllu& ayllu, size_t cuantas) {
  ayllu.constituir();
  ayllu.abrir_libro();
  return asentar_actas(ayllu, cuantas);
}
inline std::optional<DiezMil> diez_mil_actas(Ayllu& ayllu) { return libro_de_actas(ayllu, 10'000); }

}  // namespace ormelan_app::prueba
