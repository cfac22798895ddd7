// The book screen's view, which every full frame builds while the book is shown: the whole
// view tree with the shown act's certificate encoded into a QR matrix, for books listing
// one, a hundred and ten thousand acts, beside the QR encoding alone. The certificate is
// the largest that a book of ten thousand acts issues under its latest head.
#include <base/bytes.h>
#include <benchmark/benchmark.h>
#include <dravel_theme/theme.h>
#include <marlit_core/registro.h>
#include <marlit_mesa/qr.h>
#include <ormelan_app/vista.h>
#include <qr/qr.h>

#include <string>
#include <vector>

#include "../marlit/libro_de_actos.h"

namespace {

using namespace marlit_core;

constexpr size_t kActos = 10'000;

// The longest certificate token of a book of ten thousand acts, all covered by one anchored
// head.
const std::string& token_mayor() {
  static const std::string token = [] {
    Registro registro = Registro::nuevo("asamblea", marlit_bench::semilla(1));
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

// A green book listing `n` acts, the last one shown.
ormelan_app::Modelo libro(size_t n) {
  ormelan_app::Modelo m;
  m.vista = ormelan_app::Vista::Libro;
  m.alias_locales = {"ana", "beto", "ceci"};
  m.yo = "ana";
  m.hay_ayllu = m.hay_libro = m.libro_verde = m.hay_testigos = true;
  m.altura = kActos + 2;
  m.actas_asentadas = n;
  for (size_t i = 0; i < n; ++i)
    m.actas.push_back({"acta-asamblea", token_mayor(), static_cast<uint64_t>(i + 2)});
  return m;
}

void BM_ViewBookScreen(benchmark::State& state) {
  const ormelan_app::Modelo m = libro(static_cast<size_t>(state.range(0)));
  const auto theme = dravel_theme::Theme::default_theme();
  for (auto _ : state) {
    auto raiz = ormelan_app::vista::ver(m, theme);
    benchmark::DoNotOptimize(raiz);
  }
  state.counters["token_bytes"] = static_cast<double>(token_mayor().size());
}
BENCHMARK(BM_ViewBookScreen)->Arg(1)->Arg(100)->Arg(kActos)->Unit(benchmark::kMicrosecond);

// The encoding alone, for the share it takes of the view.
void BM_QrMatrizDelToken(benchmark::State& state) {
  const std::string& token = token_mayor();
  for (auto _ : state) {
    auto matriz = qr::matriz(base::as_bytes(token));
    if (!matriz) state.SkipWithError("the token did not fit a code");
    benchmark::DoNotOptimize(matriz);
  }
  state.counters["modules"] = static_cast<double>(qr::matriz(base::as_bytes(token))->ancho);
}
BENCHMARK(BM_QrMatrizDelToken)->Unit(benchmark::kMicrosecond);

}  // namespace
