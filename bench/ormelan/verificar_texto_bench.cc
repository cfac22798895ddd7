// `ormelan verificar` over a text file that holds a certificate's token at its end, after
// words of several kinds, as a person checks a long mail: the command walks the whole text to
// find the token, reads it, and verifies it green. Of each text, the time and the most memory
// the command holds at once (the file's bytes included), counted by the allocator of this
// program; up to the largest file the command reads.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <ormelan_comandos/comandos.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "constancia_larga.h"

namespace {

// The bytes allocated and not yet freed, and the most of them since it was last reset.
std::atomic<size_t> vivos{0};
std::atomic<size_t> pico{0};

void* pedir(size_t tamano, size_t alineacion) {
  void* p =
      alineacion <= alignof(std::max_align_t)
          ? std::malloc(tamano == 0 ? 1 : tamano)
          : std::aligned_alloc(alineacion, (tamano + alineacion - 1) / alineacion * alineacion);
  if (p == nullptr) return nullptr;
  const size_t ahora = vivos.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  size_t antes = pico.load();
  while (ahora > antes && !pico.compare_exchange_weak(antes, ahora)) {
  }
  return p;
}

void* pedir_o_lanzar(size_t tamano, size_t alineacion) {
  void* p = pedir(tamano, alineacion);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void soltar(void* p) {
  if (p == nullptr) return;
  vivos.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(size_t n) { return pedir_o_lanzar(n, 0); }
void* operator new[](size_t n) { return pedir_o_lanzar(n, 0); }
void* operator new(size_t n, std::align_val_t a) {
  return pedir_o_lanzar(n, static_cast<size_t>(a));
}
void* operator new[](size_t n, std::align_val_t a) {
  return pedir_o_lanzar(n, static_cast<size_t>(a));
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return pedir(n, 0); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return pedir(n, 0); }
void operator delete(void* p) noexcept { soltar(p); }
void operator delete[](void* p) noexcept { soltar(p); }
void operator delete(void* p, size_t) noexcept { soltar(p); }
void operator delete[](void* p, size_t) noexcept { soltar(p); }
void operator delete(void* p, std::align_val_t) noexcept { soltar(p); }
void operator delete[](void* p, std::align_val_t) noexcept { soltar(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { soltar(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { soltar(p); }

namespace {

namespace fs = std::filesystem;

constexpr size_t kMiB = size_t{1} << 20;
// The largest file the command reads.
constexpr size_t kLimite = 64 * kMiB;

// The texts a token is looked for in. Every word before the token is a place where a token
// might begin.
enum class Texto {
  Palabras,  // words of the token's alphabet, in lines of a mail's width: one run of words
  Puntuado,  // sentences with accents, commas and full stops, which part the runs of words
  Letras,    // one-letter words: a place to try at every other byte
  // Words that decode to "é", a zero byte, "é" and "A": at each one begins a book's name of
  // 5,315 bytes, all of them well-formed UTF-8, and then a proof of 65 steps whose second step
  // does not read, so that no certificate is found before the token.
  Adverso,
};

// A text of `tamano` bytes of the kind, cut at a character, with the token on its last line.
std::string texto_de(Texto cual, size_t tamano, const std::string& token) {
  static constexpr std::array kPalabras = {
      "la",   "asamblea", "del",  "ayllu",  "se",  "reunio",  "el",        "domingo",
      "para", "tratar",   "agua", "y",      "los", "caminos", "acordaron", "turnos",
      "de",   "riego",    "cada", "semana", "con", "firma",   "todos",     "presentes"};
  static constexpr std::array kFrases = {"La asamblea del ayllu se reunió el domingo,",
                                         "tras la faena de los caminos.",
                                         "Acordó los turnos de riego;",
                                         "firmaron el acta once comuneros, y la presidenta.",
                                         "¿Quién guarda la llave del local?",
                                         "(Se verá en la próxima reunión.)"};
  std::mt19937 azar(7);
  std::string texto;
  const size_t cuerpo = tamano - token.size() - 2;
  texto.reserve(cuerpo + 80);
  size_t linea = 0;
  while (texto.size() < cuerpo) {
    std::string_view palabra;
    std::string letra;
    switch (cual) {
      case Texto::Palabras:
        palabra = kPalabras[azar() % kPalabras.size()];
        break;
      case Texto::Puntuado:
        palabra = kFrases[azar() % kFrases.size()];
        break;
      case Texto::Letras:
        letra = std::string(1, static_cast<char>('a' + azar() % 26));
        palabra = letra;
        break;
      case Texto::Adverso:
        palabra = "w6kAw6lB";
        break;
    }
    texto += palabra;
    linea += palabra.size() + 1;
    texto += linea > 72 ? '\n' : ' ';
    if (linea > 72) linea = 0;
  }
  size_t corte = cuerpo;
  while ((static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80) --corte;
  texto.resize(corte);
  texto.append(tamano - token.size() - 1 - corte, '\n');
  return texto + token + "\n";
}

void BM_VerificarTexto(benchmark::State& state, Texto cual) {
  static const ormelan_bench::ConstanciaLarga libro;
  const size_t tamano = static_cast<size_t>(state.range(0)) * kMiB;
  ayllu_prueba::Carpeta carpeta;
  const fs::path archivo = carpeta / "mensaje.txt";
  ayllu_prueba::escribir(archivo, texto_de(cual, tamano, libro.token));
  const std::vector<std::string> argumentos = {"verificar",   archivo.string(),
                                               "--autoridad", libro.autoridad,
                                               "--testigo",   libro.testigo.string()};
  std::istringstream entrada;
  size_t mas = 0;
  for (auto _ : state) {
    std::ostringstream salida, errores;
    ormelan_comandos::Contexto contexto{salida, errores, entrada};
    const size_t antes = vivos.load();
    pico.store(antes);
    const int codigo = ormelan_comandos::ejecutar(argumentos, contexto);
    mas = std::max(mas, pico.load() - antes);
    if (codigo != ormelan_comandos::kBien) {
      state.SkipWithError(
          ("the token at the end of the text is not found green: " + salida.str() + errores.str())
              .c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tamano));
  state.counters["pico_MiB"] = static_cast<double>(mas) / kMiB;
}
// Each text at 1 and 10 MiB, and at the size bound, which the smoke run (AYLLU_BANCO_HUMO)
// leaves out: it checks that the benchmark runs, not what reading up to the bound costs.
const bool registrados = [] {
  const bool humo = std::getenv("AYLLU_BANCO_HUMO") != nullptr;
  const std::pair<const char*, Texto> textos[] = {{"palabras", Texto::Palabras},
                                                  {"puntuado", Texto::Puntuado},
                                                  {"letras", Texto::Letras},
                                                  {"adverso", Texto::Adverso}};
  for (const auto& [nombre, cual] : textos) {
    auto* caso = benchmark::RegisterBenchmark((std::string("BM_VerificarTexto/") + nombre).c_str(),
                                              BM_VerificarTexto, cual);
    caso->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
    if (!humo) caso->Arg(kLimite / kMiB);
  }
  return true;
}();

}  // namespace
