// The event loop's diagnostics: the watchdog's and the milestones' lines, the variables that
// switch them, and the runtime's own line writer.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "eventloop/aviso.h"
#include "eventloop/timing.h"
#include "eventloop/vigia.h"

namespace dravel_ui::eventloop {
namespace AYLLU_ARCHIVO_PRUEBA {

// Standard error into a temporary file while alive.
class CapturaStderr {
 public:
  // Flushes first so that text already buffered reaches the real stderr and not the capture. It
  // redirects descriptor 2 itself, so stdio and direct writes to the descriptor both land in the
  // file; the duplicate kept in guardado_ is the way back.
  CapturaStderr() {
    fflush(stderr);
    archivo_ = tmpfile();
    guardado_ = dup(STDERR_FILENO);
    dup2(fileno(archivo_), STDERR_FILENO);
  }
  // Puts stderr back even when a test leaves before calling texto(); after texto() it does
  // nothing.
  ~CapturaStderr() { restaurar(); }
  // Ends the capture before reading, so whatever is written to stderr afterwards is not part of
  // the result. The rewind is needed because the redirected descriptor shares its file offset with
  // archivo_, which the writes left at the end.
  std::string texto() {
    restaurar();
    std::string salida;
    rewind(archivo_);
    char bloque[4096];
    size_t n;
    while ((n = fread(bloque, 1, sizeof bloque, archivo_)) > 0) salida.append(bloque, n);
    return salida;
  }

 private:
  // May run twice, from texto() and again from the destructor. The flush must come before the
  // dup2, or text still buffered would go to the real stderr and be lost to the capture.
  void restaurar() {
    if (guardado_ < 0) return;
    fflush(stderr);
    dup2(guardado_, STDERR_FILENO);
    close(guardado_);
    guardado_ = -1;
  }
  FILE* archivo_;
  // Negative once stderr is back in place, which is what makes a second restaurar() harmless.
  int guardado_ = -1;
};

// One registry takes all the steps in order, so each expected line depends on the ones before it.
// At src/a.cc:10 the calls over the threshold are 150, 120, 200, 200 and 200.4: the third gives
// "peor de 3 veces" and the fifth "peor de 5". The last one is news although it also prints as
// 200, since the worst is compared before rounding.
TEST(Vigia, UpdateLinesAtOnePlace) {
  struct Paso {
    const char* lugar;
    double ms;
    std::optional<std::string> linea;
  };
  const std::string primera =
      "dravel: update bloqueó el hilo de UI 150 ms (src/a.cc:10) — el trabajo "
      "pesado va a un worker (ver COMPUTO-FUERA-DEL-HILO-UI.md)";
  const Paso pasos[] = {
      {"src/a.cc:10", 99.9, std::nullopt},  // below the threshold: not counted
      {"src/a.cc:10", 150.0, primera},
      {"src/a.cc:10", 120.0, std::nullopt},
      {"src/a.cc:10", 200.0,
       "dravel: update bloqueó el hilo de UI 200 ms (src/a.cc:10) — peor de 3 veces en este sitio"},
      {"src/a.cc:10", 200.0, std::nullopt},  // the same worst is no news
      {"src/b.cc:7", 100.0,
       "dravel: update bloqueó el hilo de UI 100 ms (src/b.cc:7) — el trabajo pesado va a un "
       "worker (ver COMPUTO-FUERA-DEL-HILO-UI.md)"},
      {"src/a.cc:10", 200.4,
       "dravel: update bloqueó el hilo de UI 200 ms (src/a.cc:10) — peor de 5 veces en este sitio"},
  };
  vigia::Vigia registro;
  for (const Paso& p : pasos)
    EXPECT_EQ(registro.registrar(p.lugar, p.ms, 100.0), p.linea) << p.lugar << " " << p.ms;
  EXPECT_EQ(registro.peor("src/b.cc:7")->veces, 1u);
  EXPECT_FALSE(registro.peor("src/c.cc:1"));
  // A threshold that is not above zero switches it off, without an entry.
  EXPECT_FALSE(registro.registrar("src/c.cc:1", 500.0, 0.0));
  EXPECT_FALSE(registro.registrar("src/c.cc:1", 500.0, -1.0));
  EXPECT_FALSE(registro.peor("src/c.cc:1"));
}

// The ceiling is 1000 divided by the milliseconds: 20.0 gives 50 fps, and 40.26 gives 24.8,
// printed as 25. The 18.0 frame is silent but counted, hence "peor de 3 cuadros".
TEST(Vigia, ViewLines) {
  struct Paso {
    double ms;
    std::optional<std::string> linea;
  };
  const Paso pasos[] = {
      {20.0,
       "dravel: view() tardó 20.0 ms y corre en CADA cuadro — si la ventana repinta en continuo, "
       "eso es un techo de 50 fps; el trabajo pesado se precomputa en `update` o va a un worker "
       "(ver COMPUTO-FUERA-DEL-HILO-UI.md)"},
      {18.0, std::nullopt},
      {40.26, "dravel: view() tardó 40.3 ms (techo 25 fps) — peor de 3 cuadros"},
  };
  vigia::Vigia registro;
  for (const Paso& p : pasos)
    EXPECT_EQ(registro.registrar_vista("view()", p.ms, vigia::kUmbralVistaDefecto), p.linea)
        << p.ms;

  EXPECT_EQ(vigia::texto_vista_primera("view()", 250.04),
            "dravel: el primer view() tardó 250.0 ms — incluye cachés frías (fuentes), así que "
            "todavía no dice nada sobre el régimen. Si se repite, se avisa de nuevo");
  EXPECT_EQ(vigia::texto_init(1234.6),
            "dravel: init tardó 1235 ms antes del primer cuadro — corre DENTRO de `resumed`, con "
            "la ventana ya creada, así que eso es la ventana congelada (ver "
            "COMPUTO-FUERA-DEL-HILO-UI.md)");
}

// The whole text has to be a number: blanks around it, trailing characters, hexadecimal or a
// decimal comma fall back to the default of 100. Out of range values are kept as infinity or zero,
// and zero and negatives pass through, which registrar() takes as switched off.
TEST(Vigia, ThresholdFromItsVariable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<std::string_view> valor;
    double umbral;
  };
  const Case cases[] = {
      {std::nullopt, 100.0}, {"", 100.0},     {"abc", 100.0},  {" 50", 100.0},      {"50 ", 100.0},
      {"50", 50.0},          {"0", 0.0},      {"-5", -5.0},    {"+7.5", 7.5},       {"1e3", 1000.0},
      {".5", 0.5},           {"5.", 5.0},     {"inf", inf},    {"-Infinity", -inf}, {"NaN", nan},
      {"1e400", inf},        {"1e-400", 0.0}, {"0x10", 100.0}, {"nan(1)", 100.0},   {"--1", 100.0},
      {"1e", 100.0},         {"1,5", 100.0},
  };
  for (const Case& c : cases) {
    const double umbral = vigia::umbral_desde(c.valor, 100.0);
    const std::string nombre(c.valor.value_or("(unset)"));
    // NaN is not equal to itself, so EXPECT_EQ could not check it.
    if (std::isnan(c.umbral))
      EXPECT_TRUE(std::isnan(umbral)) << nombre;
    else
      EXPECT_EQ(umbral, c.umbral) << nombre;
  }
  // 1000 / 60 as a double, the time of one frame at 60 fps.
  EXPECT_EQ(vigia::umbral_desde(std::nullopt, vigia::kUmbralVistaDefecto), 16.666666666666668);
}

TEST(Vigia, ShortNameOfTheCallSite) {
  struct Case {
    const char* ruta;
    const char* corto;
  };
  // The cut falls after the last "dravel-ui/", as the second path shows; a path without that
  // directory stays whole.
  const Case cases[] = {
      {"/w/dravel/dravel-ui/src/eventloop/despacho.cc", "src/eventloop/despacho.cc"},
      {"/a/dravel-ui/b/dravel-ui/c.cc", "c.cc"},
      {"otro/sitio.cc", "otro/sitio.cc"},
  };
  for (const Case& c : cases) EXPECT_EQ(vigia::nombre_corto(c.ruta), c.corto);
}

TEST(Timing, MilestoneLines) {
  using std::chrono::system_clock;
  struct Case {
    system_clock::time_point instante;
    uint64_t ms;
  };
  // Fractions of a millisecond are cut off, not rounded: 1999999 µs gives 1999, and 999999999 ns
  // stays within its second as 999. The result is unsigned, so an instant before the epoch gives 0
  // instead of wrapping.
  const Case cases[] = {
      {system_clock::time_point{}, 0},
      {system_clock::time_point{} + std::chrono::microseconds(1999999), 1999},
      {system_clock::time_point{} - std::chrono::seconds(5), 0},  // before 1970
      {system_clock::time_point{} + std::chrono::seconds(1765792366) +
           std::chrono::nanoseconds(999999999),
       1765792366999},
  };
  for (const Case& c : cases) EXPECT_EQ(epoch_ms(c.instante), c.ms);
  EXPECT_EQ(linea_hito("run:entrada", 1765792366999),
            "[dravel-timing] run:entrada epoch_ms=1765792366999");
}

TEST(Timing, PrintedOnlyWithTheVariable) {
  struct Case {
    std::optional<const char*> valor;
    bool imprime;
  };
  // Being set is what counts, not the value: empty and "0" print too. The cases share one process,
  // so an answer remembered from the unset case would fail the next one.
  const Case cases[] = {{std::nullopt, false}, {"", true}, {"0", true}, {"1", true}};
  for (const Case& c : cases) {
    if (c.valor)
      setenv("DRAVEL_TIMING", *c.valor, 1);
    else
      unsetenv("DRAVEL_TIMING");
    CapturaStderr captura;
    timing_hito("resumed:Hal-listo");
    const std::string texto = captura.texto();
    if (!c.imprime) {
      EXPECT_EQ(texto, "") << "(unset)";
      continue;
    }
    EXPECT_TRUE(texto.starts_with("[dravel-timing] resumed:Hal-listo epoch_ms=")) << texto;
    EXPECT_TRUE(texto.ends_with("\n"));
  }
  unsetenv("DRAVEL_TIMING");
  // The first present is recorded once per process: in a process of its own, where no case
  // run before this one has presented yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs this test again from its start in the child, loop included; that
  // loop calls only timing_hito, so the first present is still unrecorded here. The pattern is
  // anchored at both ends, so a second line from the second call would fail it.
  EXPECT_EXIT(
      {
        setenv("DRAVEL_TIMING", "", 1);
        timing_primer_present();
        timing_primer_present();
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "^\\[dravel-timing\\] primer-present epoch_ms=[0-9]+\n$");
}

// The newline is added even to an empty text, so the second call leaves an empty line.
TEST(Aviso, ErrorTextsAreWholeLines) {
  CapturaStderr captura;
  aviso_error("render error: surface lost");
  aviso_error("");
  EXPECT_EQ(captura.texto(), "render error: surface lost\n\n");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_ui::eventloop
