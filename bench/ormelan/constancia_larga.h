// The longest certificate of a book of ten thousand acts (the deepest path in its tree), with
// what checks it offline: the book's key in hex and a witness-head file holding the head it
// is under, in a folder of its own.
#pragma once

#include <ayllu_prueba/carpeta.h>
#include <base/hex.h>
#include <marlit_core/registro.h>
#include <marlit_mesa/qr.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "../marlit/libro_de_actos.h"

namespace ormelan_bench {

struct ConstanciaLarga {
  static constexpr size_t kActos = 10'000;

  std::string token;
  std::string autoridad;
  ayllu_prueba::Carpeta carpeta;
  std::filesystem::path testigo;

  ConstanciaLarga() {
    using namespace marlit_core;
    Registro registro = Registro::nuevo("asamblea", marlit_bench::lleno(1));
    const std::vector<uint64_t> actos =
        marlit_bench::asentar_actos(registro, kActos, [](const tipos::Acto&) {});
    const tipos::Cabeza cabeza = registro.anclar(1'800'000'000);
    const EmisorConstancias emisor(registro, cabeza);
    for (uint64_t seq : actos) {
      std::string t = *marlit_mesa::qr::constancia_token(*emisor.constancia(seq));
      if (t.size() > token.size()) token = std::move(t);
    }
    autoridad = base::hex::encode(registro.par.public_key());
    testigo = carpeta / "testigo.pc";
    ayllu_prueba::escribir(testigo, tipos::serializar_cabezas(std::span(&cabeza, 1)));
  }
};

}  // namespace ormelan_bench
