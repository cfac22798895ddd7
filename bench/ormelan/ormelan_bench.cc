// The assembly's work on the application's screens and at every load: the running tally of
// a large assembly (attendance and every deliberation's ballots, as the assembly screen
// shows them), and rebuilding and replaying a folder's whole book of minutes, across the
// cores and on one thread.
#include <benchmark/benchmark.h>
#include <crypto/verifier.h>
#include <marlit_core/verify.h>
#include <ormelan_core/asamblea.h>
#include <ormelan_libro/libro.h>
#include <ormelan_store/almacen.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

kelmo_core::Seed semilla(uint32_t n) {
  kelmo_core::Seed s{};
  for (size_t i = 0; i < 4; ++i) s[i] = static_cast<uint8_t>(n >> (8 * i));
  s[31] = 0x5a;
  return s;
}

struct Comunidad {
  std::vector<kelmo_core::Keypair> pares;
  kelmo_ayllu::Constitucion constitucion;
  std::vector<kelmo_core::Identity> padron;

  explicit Comunidad(size_t miembros) {
    for (uint32_t i = 0; i < miembros; ++i) {
      pares.push_back(kelmo_core::Keypair::from_seed(semilla(i)));
      constitucion.miembros.push_back(pares.back().identity_id());
      padron.push_back({kelmo_core::IdentityKind::Persona, pares.back().public_key(), "m"});
    }
    constitucion.comunidad = kelmo_core::Keypair::from_seed(semilla(1u << 30)).identity_id();
    constitucion.umbral = 2;
    constitucion.umbral_enmienda = 2;
  }
};

// Every member present and voting openly on each of ten deliberations.
void BM_EscrutarAsamblea(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const Comunidad comunidad(n);
  ormelan_core::Convocatoria c{
      .ayllu = comunidad.constitucion.comunidad,
      .constitucion = comunidad.constitucion.sello(),
      .convocante = comunidad.pares[0].identity_id(),
      .lugar = "Casa comunal",
      .convocada = 1,
      .inicia = 2,
      .orden = {{"1", "Faena", std::nullopt, true}},
      .quorum = n,
  };
  ormelan_core::Asamblea asamblea{
      .convocatoria = ormelan_core::ActaConvocatoria::sellar(c, comunidad.pares[0])};
  for (const auto& par : comunidad.pares) asamblea.asiste(par);
  for (int d = 0; d < 10; ++d) {
    const auto propuesta = format::cable::hash(base::as_bytes(std::to_string(d)));
    ormelan_core::voto::Abierta abierta;
    for (size_t i = 0; i < n; ++i)
      abierta.sufragios.push_back(ormelan_core::Sufragio::emitir(
          comunidad.pares[i], propuesta, static_cast<ormelan_core::Sentido>(i % 3)));
    asamblea.deliberaciones.push_back({std::to_string(d), propuesta, {}, {std::move(abierta)}});
  }
  // One verifier per pass, as one load makes: each presence is checked once for the
  // attendance and all ten tallies.
  for (auto _ : state) {
    crypto::Verifier verificador;
    benchmark::DoNotOptimize(asamblea.asistentes(comunidad.constitucion.miembros, verificador));
    for (size_t d = 0; d < asamblea.deliberaciones.size(); ++d)
      benchmark::DoNotOptimize(asamblea.escrutar(d, comunidad.constitucion, verificador));
    state.counters["firmas"] = static_cast<double>(verificador.checks_made());
    state.counters["hilos"] = static_cast<double>(verificador.threads());
  }
}
BENCHMARK(BM_EscrutarAsamblea)->Arg(200)->Unit(benchmark::kMillisecond);

// A folder holding a book of `n` entered minutes and its witness heads, built once.
const std::filesystem::path& carpeta_con_libro(size_t n) {
  static std::map<size_t, std::filesystem::path> hechas;
  if (auto hecha = hechas.find(n); hecha != hechas.end()) return hecha->second;
  std::string plantilla =
      (std::filesystem::temp_directory_path() / "ormelan-bench-XXXXXX").string();
  if (!::mkdtemp(plantilla.data())) std::abort();
  const std::filesystem::path dir = plantilla;
  std::atexit([] {
    for (auto& [_, path] : hechas) std::filesystem::remove_all(path);
  });

  const Comunidad comunidad(3);
  const auto semilla_cadena = semilla(77);
  auto libro = *ormelan_libro::abrir_libro(semilla_cadena, comunidad.constitucion, comunidad.padron,
                                           comunidad.pares, 1'700'000'000);
  const auto funcionario = *marlit_kelmo::par_de_identidad(semilla(0));
  std::vector<marlit_core::tipos::Cabeza> cabezas;
  for (size_t i = 0; i < n; ++i) {
    ormelan_core::CuerpoActa cuerpo{
        .convocatoria = format::cable::hash(base::as_bytes(std::to_string(i))),
        .constitucion = comunidad.constitucion.sello(),
        .asistentes = comunidad.constitucion.miembros,
        .quorum = 2,
        .resultados = {},
        .cerrada = 1'700'000'000 + i,
    };
    const auto acta =
        ormelan_core::ActaAsamblea::sellar(std::move(cuerpo), std::span(comunidad.pares).first(2));
    if (!ormelan_libro::asentar_acta(libro, funcionario, acta, comunidad.constitucion, {},
                                     1'700'000'000 + i))
      std::abort();
  }
  cabezas.push_back(libro.anclar(1'700'000'000 + n));
  const ormelan_store::Almacen almacen(dir);
  if (!almacen.guardar_libro(semilla_cadena, libro)) std::abort();
  std::ofstream(dir / "testigo.pc", std::ios::binary)
      << std::string(base::as_text(marlit_core::tipos::escribir_cabezas(cabezas)));
  return hechas.emplace(n, dir).first->second;
}

// Reading the folder's book and witness heads, then replaying the book, as a load does,
// with signatures checked on `hilos` threads.
void load_book(benchmark::State& state, size_t hilos) {
  const auto& dir = carpeta_con_libro(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    crypto::Verifier verificador(hilos);
    const ormelan_store::Almacen almacen(dir);
    auto libro = almacen.libro();
    std::ifstream in(dir / "testigo.pc", std::ios::binary);
    const base::Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    const auto cabezas = marlit_core::tipos::leer_cabezas(bytes);
    const auto resumen =
        marlit_core::verify::verificar_registro(libro->log, "asamblea", *cabezas, verificador);
    if (!resumen) state.SkipWithError("the book does not replay");
    benchmark::DoNotOptimize(resumen);
    state.counters["hilos"] = static_cast<double>(verificador.threads());
  }
}

// With the process's setting: one thread per core unless AYLLU_HILOS_FIRMA says otherwise.
void BM_LoadBook(benchmark::State& state) { load_book(state, crypto::signature_threads()); }
BENCHMARK(BM_LoadBook)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadBookOneThread(benchmark::State& state) { load_book(state, 1); }
BENCHMARK(BM_LoadBookOneThread)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
