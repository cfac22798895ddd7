// The book screen's view, which every full frame builds while the book is shown: the whole
// view tree with the shown act's certificate encoded into a QR matrix, for books listing
// one, a hundred and ten thousand acts, beside the QR encoding alone. The certificate is
// the largest that a book of ten thousand acts issues under its latest head.
#include <base/bytes.h>
#include <benchmark/benchmark.h>
#include <dravel_theme/theme.h>
#include <ormelan_app/vista.h>
#include <qr/qr.h>

#include <string>
#include <vector>

#include "libro_grande.h"

namespace {

using ormelan_app::banco::kActos;
using ormelan_app::banco::token_mayor;

// A green book listing `n` acts, the last one shown.
ormelan_app::Modelo libro(size_t n) {
  ormelan_app::Modelo m;
  m.ventana.vista = ormelan_app::Vista::Libro;
  m.ventana.yo = "ana";
  m.leido = ormelan_app::modelo::Leido{.alias_locales = {"ana", "beto", "ceci"},
                                       .ayllu = {ormelan_app::modelo::Comunidad{}}};
  return ormelan_app::banco::con_libro(std::move(m), n);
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
