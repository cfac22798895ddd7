// The assembly's work on the application's screens and at every load: the running tally of
// a large assembly (attendance and every deliberation's ballots, as the assembly screen
// shows them), rebuilding and replaying a folder's whole book of minutes across the cores
// and on one thread, the application's whole load of such a folder, and its reload after
// an action.
#include <benchmark/benchmark.h>
#include <crypto/verifier.h>
#include <kelmo_ayllu/constitucion.h>
#include <marlit_core/merkle.h>
#include <marlit_core/verify.h>
#include <ormelan_core/asamblea.h>
#include <ormelan_libro/libro.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_store/almacen.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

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

// The head over the first `k` entries of a log whose full Merkle tree is `niveles`: every
// node but the last of each level covers whole leaves of the prefix, so only the right edge
// is hashed again. A root costs log k hashes instead of 2k.
marlit_core::Hash raiz_de_prefijo(const std::vector<std::vector<marlit_core::Hash>>& niveles,
                                  size_t k) {
  namespace merkle = marlit_core::merkle;
  if (k == 0) return {};
  marlit_core::Hash ultimo = niveles[0][k - 1];
  size_t cuenta = k;
  for (size_t nivel = 1; cuenta > 1; ++nivel) {
    const size_t arriba = (cuenta + 1) / 2;
    const size_t izquierda = 2 * (arriba - 1);
    // The last node pairs the level's last two, or the last one with itself.
    const marlit_core::Hash& a = izquierda == cuenta - 1 ? ultimo : niveles[nivel - 1][izquierda];
    ultimo = merkle::hash_nodo(a, izquierda + 1 < cuenta ? ultimo : a);
    cuenta = arriba;
  }
  return ultimo;
}

// One head per entered act, each over the log up to that act, as `asentar` anchors them.
std::vector<marlit_core::tipos::Cabeza> una_cabeza_por_acto(const marlit_core::Registro& libro,
                                                            uint64_t primera, uint64_t momento) {
  namespace merkle = marlit_core::merkle;
  const auto& entradas = libro.log.entradas;
  std::vector<std::vector<marlit_core::Hash>> niveles(1);
  for (const auto& entrada : entradas) niveles[0].push_back(merkle::hash_hoja(entrada.hash()));
  while (niveles.back().size() > 1) {
    const auto& abajo = niveles.back();
    std::vector<marlit_core::Hash> arriba;
    for (size_t i = 0; i < abajo.size(); i += 2)
      arriba.push_back(merkle::hash_nodo(abajo[i], abajo[i + 1 < abajo.size() ? i + 1 : i]));
    niveles.push_back(std::move(arriba));
  }
  std::vector<marlit_core::tipos::Cabeza> cabezas;
  for (uint64_t k = primera + 1; k <= entradas.size(); ++k) {
    marlit_core::tipos::Cabeza cabeza{libro.libro,
                                      k,
                                      raiz_de_prefijo(niveles, k),
                                      entradas[k - 1].hash(),
                                      momento + (k - primera - 1),
                                      libro.par.public_key(),
                                      {}};
    cabeza.firma = marlit_core::firmar_hash(libro.par, cabeza.canonico());
    cabezas.push_back(std::move(cabeza));
  }
  // The shortcut must give the heads the registry itself anchors.
  const auto propia = libro.anclar(cabezas.back().momento);
  if (cabezas.back() != propia) std::abort();
  std::vector<marlit_core::Hash> hashes;
  for (const auto& entrada : entradas) hashes.push_back(entrada.hash());
  for (uint64_t k : {primera + 1, (primera + entradas.size()) / 2})
    if (cabezas[k - primera - 1].raiz != merkle::raiz_merkle(std::span(hashes).first(k)))
      std::abort();
  return cabezas;
}

enum class Testigos { UnaCabeza, UnaPorActo };
// Whether the content store holds each entered act's body, as entries store them.
enum class Cuerpos { No, Si };

// A constituted community's folder holding a book of `n` entered minutes and its witness
// heads, built once.
const std::filesystem::path& carpeta_con_libro(size_t n, Testigos testigos = Testigos::UnaCabeza,
                                               Cuerpos cuerpos = Cuerpos::No) {
  static std::map<std::tuple<size_t, Testigos, Cuerpos>, std::filesystem::path> hechas;
  if (auto hecha = hechas.find({n, testigos, cuerpos}); hecha != hechas.end()) return hecha->second;
  std::string plantilla =
      (std::filesystem::temp_directory_path() / "ormelan-bench-XXXXXX").string();
  if (!::mkdtemp(plantilla.data())) std::abort();
  const std::filesystem::path dir = plantilla;
  if (hechas.empty())
    std::atexit([] {
      for (auto& [_, path] : hechas) std::filesystem::remove_all(path);
    });

  const Comunidad comunidad(3);
  const auto semilla_cadena = semilla(77);
  auto libro = *ormelan_libro::abrir_libro(semilla_cadena, comunidad.constitucion, comunidad.padron,
                                           comunidad.pares, 1'700'000'000);
  const uint64_t apertura = libro.log.entradas.size();
  const auto funcionario = *marlit_kelmo::par_de_identidad(semilla(0));
  const ormelan_store::Almacen almacen(dir);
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
    if (cuerpos == Cuerpos::Si && !almacen.cas_guardar(*ormelan_libro::cuerpo_para_cas(acta)))
      std::abort();
  }
  const auto cabezas = testigos == Testigos::UnaCabeza
                           ? std::vector{libro.anclar(1'700'000'000 + n)}
                           : una_cabeza_por_acto(libro, apertura, 1'700'000'000);
  const auto constitucion =
      kelmo_ayllu::ActaConstitucional::sellar(comunidad.constitucion, comunidad.pares);
  if (!constitucion || !almacen.guardar_constitucion(*constitucion) ||
      !almacen.guardar_padron(comunidad.padron) || !almacen.guardar_libro(semilla_cadena, libro))
    std::abort();
  std::ofstream(dir / "testigo.pc", std::ios::binary)
      << std::string(base::as_text(marlit_core::tipos::serializar_cabezas(cabezas)));
  return hechas.emplace(std::tuple{n, testigos, cuerpos}, dir).first->second;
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
    const auto cabezas = marlit_core::tipos::deserializar_cabezas(bytes);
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

// The application's whole load of a folder whose book holds `n` acts with one witness head
// each: replay against every head, and one certificate per act cut from one tree. With
// `cuerpos`, the content store holds every entered act's body, as the entries left it: what
// the load judges the book against beside its witness heads.
void cargar_de(benchmark::State& state, Cuerpos cuerpos) {
  const size_t n = static_cast<size_t>(state.range(0));
  const auto& dir = carpeta_con_libro(n, Testigos::UnaPorActo, cuerpos);
  for (auto _ : state) {
    const auto modelo =
        ormelan_app::modelo::cargar_de(dir, ormelan_app::modelo::Vista::Libro, std::nullopt);
    if (!modelo.libro_verde() || modelo.actas().size() != n || !modelo.actas().back().token)
      state.SkipWithError("the folder does not load green with every certificate");
    benchmark::DoNotOptimize(modelo);
  }
}

void BM_CargarDe(benchmark::State& state) { cargar_de(state, Cuerpos::No); }
BENCHMARK(BM_CargarDe)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CargarDeConCuerpos(benchmark::State& state) { cargar_de(state, Cuerpos::Si); }
BENCHMARK(BM_CargarDeConCuerpos)->Arg(10000)->Unit(benchmark::kMillisecond);

// The application's reload after an action that left the book as it was (a presence, a
// vote): the whole load of the same folder as `cargar_de`, with the book the previous load
// verified kept, so that only what is new is replayed, and with `cuerpos` the bodies judged by
// the load before are not read again. Beside it, `BM_LoadBook` reads and replays the whole
// book alone.
void recargar_tras_accion(benchmark::State& state, Cuerpos cuerpos) {
  const size_t n = static_cast<size_t>(state.range(0));
  const auto& dir = carpeta_con_libro(n, Testigos::UnaPorActo, cuerpos);
  const auto primera = ormelan_app::modelo::cargar_en(dir, ormelan_app::modelo::Vista::Libro, {});
  // Each reload takes back the book the one before it handed on, as the application does,
  // which moves it out of the model on screen: no other model holds it.
  auto previo =
      ormelan_app::modelo::cargar_en(dir, ormelan_app::modelo::Vista::Libro, {}).libro_guardado;
  for (auto _ : state) {
    auto modelo = ormelan_app::modelo::recargar_en(dir, ormelan_app::modelo::Vista::Libro,
                                                   std::nullopt, std::move(previo));
    if (modelo != primera) state.SkipWithError("the reload differs from the whole load");
    benchmark::DoNotOptimize(modelo);
    previo = std::move(modelo.libro_guardado);
  }
}

void BM_ReloadAfterActionConCuerpos(benchmark::State& state) {
  recargar_tras_accion(state, Cuerpos::Si);
}
BENCHMARK(BM_ReloadAfterActionConCuerpos)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReloadAfterAction(benchmark::State& state) { recargar_tras_accion(state, Cuerpos::No); }
BENCHMARK(BM_ReloadAfterAction)->Arg(10000)->Unit(benchmark::kMillisecond);

// The start's first load, which shows the screens: the folder's small files, the book only
// looked for.
void BM_LoadSmallFiles(benchmark::State& state) {
  const auto& dir = carpeta_con_libro(static_cast<size_t>(state.range(0)), Testigos::UnaPorActo);
  for (auto _ : state) {
    const auto modelo = ormelan_app::modelo::cargar_sin_libro_en(
        dir, ormelan_app::modelo::Vista::Asamblea, std::nullopt);
    if (!modelo.libro_por_verificar()) state.SkipWithError("the book is not seen");
    benchmark::DoNotOptimize(modelo);
  }
}
BENCHMARK(BM_LoadSmallFiles)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
