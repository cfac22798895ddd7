// The book of ten thousand acts the screen benchmarks show: the longest certificate token
// such a book issues under its latest head, and a model's book made of that many acts.
#pragma once

#include <marlit_core/registro.h>
#include <marlit_mesa/qr.h>
#include <ormelan_modelo/modelo.h>

#include <string>
#include <vector>

#include "../marlit/libro_de_actos.h"

namespace ormelan_app::banco {

inline constexpr size_t kActos = 10'000;

// The longest certificate token of a book of ten thousand acts, all covered by one anchored
// head.
inline const std::string& token_mayor() {
  static const std::string token = [] {
    using namespace marlit_core;
    Registro registro = Registro::nuevo("asamblea", marlit_bench::lleno(1));
    const std::vector<uint64_t> actos =
        marlit_bench::asentar_actos(registro, kActos, [](const tipos::Acto&) {});
    const EmisorConstancias emisor(registro, registro.anclar(1'800'000'000));
    std::string mayor;
    for (uint64_t seq : actos) {
      std::string t = *marlit_mesa::qr::constancia_token(*emisor.constancia(seq));
      if (t.size() > mayor.size()) mayor = std::move(t);
    }
    return mayor;
  }();
  return token;
}

// `m` with a green, witnessed book listing `n` acts that each carry the longest token; no
// act chosen, so the last one is shown.
inline Modelo con_libro(Modelo m, size_t n) {
  modelo::Libro libro{.altura = kActos + 2, .actas_asentadas = n, .hay_testigos = true};
  for (size_t i = 0; i < n; ++i)
    libro.actas.push_back({"acta-asamblea", token_mayor(), static_cast<uint64_t>(i + 2)});
  if (!m.lo_leido()) m.leido = modelo::Leido{};
  std::get<modelo::Leido>(m.leido).libro = std::move(libro);
  m.ventana.acta_elegida.reset();
  return m;
}

}  // namespace ormelan_app::banco
