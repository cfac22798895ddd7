// The model's refusals as the notice tells them: every one, with the values its text names.
// (A step's error passing on as it is told is the actions' tests' concern.)
#include <gtest/gtest.h>
#include <ormelan_modelo/errores.h>

#include <set>
#include <string>
#include <vector>

namespace ormelan_app::modelo {
namespace AYLLU_ARCHIVO_PRUEBA {

// The roll's notice and a seed's, as the window words them; a refusal over them passes them on.
const std::string kPadronCorto =
    "El padrón del ayllu (padron.pad) está dañado: termina antes de tiempo. Recupera ese archivo "
    "de una copia.";
const std::string kSemillaAjena =
    "La semilla de \u00abana\u00bb (claves/ana.seed) no da la llave que el padrón tiene para "
    "\u00abana\u00bb: con ella nadie actúa aquí como \u00abana\u00bb. Pon en ese archivo la "
    "semilla de \u00abana\u00bb, de una copia.";

// One row per refusal, and one more where a value changes the words (a direction, a plural).
// The texts are written out here as a member reads them.
TEST(Rechazo, EveryRefusalReadsAsTheNoticeShowsIt) {
  // The texts name an assembly by the first six bytes of its id, as twelve hexadecimal digits.
  // With each byte set to 0xab that gives "abababababab", the short id in the rows that carry
  // `.asamblea`. Rows without it leave the field at its default, and their texts name no assembly.
  ormelan_store::Id asamblea{};
  asamblea.fill(0xab);
  // A row gives only the fields its text uses. Those that need nothing but the reason write it by
  // position, `{Motivo::X}`; the others use designated initializers, which C++ accepts only in the
  // order the members are declared, so a new row has to follow that order too. Where a value
  // changes the wording there are two rows: `YaVotoAMano` with `valor` 1 reads "en contra" and
  // with 2 "como abstención", and `YaFirmo` with 1 reads "1 firma" and with 2 "2 firmas".
  const struct {
    // What `valor` and `limite` hold depends on `motivo`. For a vote `valor` is the direction
    // chosen; for `YaFirmo` it is the number of signatures gathered, with the threshold in
    // `limite`; for `RelojAtrasado` both are seconds since 1970, this computer's clock in `valor`
    // and the date of the book's last head in `limite`. That row's numbers differ by 3060 seconds,
    // the 51 minutes between 19:10:00 and 20:01:00, so exchanging the two fields would show in the
    // text.
    Rechazo rechazo;
    // The complete sentence, compared character by character, so a change of punctuation or accent
    // in the model's wording has to be made here as well. Values that arrive as text, such as
    // `causa`, `camino` and `aviso`, are repeated in it exactly as the row gives them.
    std::string texto;
  } casos[] = {
      {{Motivo::CerradaPresencia},
       "la asamblea ya está cerrada: su acta fijó las presencias y no se firma otra"},
      {{Motivo::CerradaVoto},
       "la asamblea ya está cerrada: su acta tiene el escrutinio y no se vota más"},
      {{Motivo::CerradaApertura},
       "la asamblea ya está cerrada: su acta tiene el escrutinio y no se abren más sobres"},
      {{Motivo::OtraAsamblea},
       "la asamblea en curso cambió desde que la viste: ahora es otra; no se hizo nada"},
      {{Motivo::SinAsambleaVista}, "la asamblea que viste ya no está en curso; no se hizo nada"},
      {{.motivo = Motivo::OtraPropuesta, .clave = "1"},
       "la propuesta del punto \u00ab1\u00bb cambió desde que la viste; no se hizo nada"},
      {{Motivo::OtraActa}, "el acta de la asamblea cambió desde que la viste; no se hizo nada"},
      {{.motivo = Motivo::SinPropuestaTodavia, .clave = "4"},
       "el punto \u00ab4\u00bb no tiene propuesta todavía"},
      {{.motivo = Motivo::SinSentido, .valor = 3}, "no hay sentido de voto 3"},
      {{.motivo = Motivo::YaVotoAMano, .clave = "1", .valor = 1},
       "ya votaste en el punto \u00ab1\u00bb: vale tu primer voto, que cuenta en contra; no se "
       "hizo nada"},
      {{.motivo = Motivo::YaVotoAMano, .clave = "1", .valor = 2},
       "ya votaste en el punto \u00ab1\u00bb: vale tu primer voto, que cuenta como abstención; no "
       "se hizo nada"},
      {{.motivo = Motivo::YaVotoEnSobre, .clave = "2", .valor = 1},
       "ya votaste en el punto \u00ab2\u00bb: tu sobre está abierto y cuenta en contra; no se hizo "
       "nada"},
      {{.motivo = Motivo::YaVotoSinAbrir, .clave = "2"},
       "ya votaste en el punto \u00ab2\u00bb: tu sobre está cerrado y cuenta cuando lo abras; no "
       "se hizo nada"},
      {{.motivo = Motivo::SobreIlegible,
        .alias = "ana",
        .archivo = "secretos/abababababab-2-ana",
        .causa = "en su lugar hay algo que no es un archivo"},
       "no puedo leer el sobre de \u00abana\u00bb (secretos/abababababab-2-ana): en su lugar hay "
       "algo que no es un archivo"},
      {{.motivo = Motivo::SinSobre, .alias = "ana"},
       "no tengo el sobre de \u00abana\u00bb en este equipo"},
      {{Motivo::SobreCorrupto}, "el sobre guardado está corrupto"},
      {{Motivo::PuntoSinPropuesta}, "ese punto no tiene propuesta"},
      {{Motivo::AManoAlzada}, "ese punto se votó a mano alzada"},
      {{.motivo = Motivo::SinDeposito, .alias = "ana", .clave = "2"},
       "\u00abana\u00bb no depositó ningún sobre en el punto \u00ab2\u00bb: no hay qué abrir"},
      {{.motivo = Motivo::SobreAjeno, .alias = "ana", .clave = "2"},
       "el sobre guardado no abre el que \u00abana\u00bb depositó en el punto \u00ab2\u00bb: no lo "
       "abro"},
      {{.motivo = Motivo::ClaveSinNombre, .clave = "../2"},
       "la clave \u00ab../2\u00bb no sirve de nombre de archivo"},
      {{.motivo = Motivo::AliasSinNombre, .alias = "a/b"},
       "el alias \u00aba/b\u00bb no sirve de nombre de archivo"},
      {{Motivo::YaTieneActa}, "esta asamblea ya tiene acta: no la cierro otra vez"},
      {{Motivo::SinActaQueFirmar}, "todavía no hay acta: cerrá la asamblea primero"},
      {{.motivo = Motivo::YaFirmo, .alias = "beto", .asamblea = asamblea, .valor = 1, .limite = 2},
       "\u00abbeto\u00bb ya firmó el acta de la asamblea abababababab: lleva 1 firma (el umbral "
       "pide 2)"},
      {{.motivo = Motivo::YaFirmo, .alias = "beto", .asamblea = asamblea, .valor = 2, .limite = 2},
       "\u00abbeto\u00bb ya firmó el acta de la asamblea abababababab: lleva 2 firmas (el umbral "
       "pide 2)"},
      {{.motivo = Motivo::ActaEnElLibro, .asamblea = asamblea, .valor = 2},
       "el acta de la asamblea abababababab ya está en el libro, con 2 firmas: ya no se firma; su "
       "constancia se comprueba con «ormelan verificar»"},
      {{Motivo::SinActaCerrada}, "no hay acta cerrada"},
      {{.motivo = Motivo::YaAsentada, .asamblea = asamblea},
       "el acta de la asamblea abababababab ya está en el libro"},
      {{.motivo = Motivo::ActaEnLibroRoto,
        .asamblea = asamblea,
        .causa = "está en la entrada nº 5 del libro, la que rompe su cadena: el libro no "
                 "verifica desde ella"},
       "el acta de la asamblea abababababab está en la entrada nº 5 del libro, la que rompe su "
       "cadena: el libro no verifica desde ella"},
      {{.motivo = Motivo::LibroRoto,
        .valor = 4,
        .archivo = "/ayllu/libro.estado",
        .causa = "su cadena se rompe en la entrada nº 4, que no lleva una firma válida de la "
                 "llave del libro",
        .camino = "recupera ese archivo de una copia"},
       "el libro /ayllu/libro.estado no verifica: su cadena se rompe en la entrada nº 4, que no "
       "lleva una firma válida de la llave del libro; no se asienta nada en él: recupera ese "
       "archivo de una copia"},
      {{.motivo = Motivo::LibroBifurcado, .aviso = "El libro del ayllu (libro.estado) se bifurcó"},
       "El libro del ayllu (libro.estado) se bifurcó"},
      {{.motivo = Motivo::LibroCorto, .aviso = "El libro del ayllu (libro.estado) está incompleto"},
       "El libro del ayllu (libro.estado) está incompleto"},
      {{.motivo = Motivo::LibroPerdido, .aviso = "Se perdió el libro del ayllu (libro.estado)"},
       "Se perdió el libro del ayllu (libro.estado)"},
      {{.motivo = Motivo::FirmaSinLibro,
        .asamblea = asamblea,
        .causa = "el libro de esta carpeta no muestra si ya se asentó.",
        .aviso = "El libro del ayllu (libro.estado) está incompleto."},
       "el acta de la asamblea abababababab no se firma: el libro de esta carpeta no muestra si ya "
       "se asentó. El libro del ayllu (libro.estado) está incompleto."},
      {{.motivo = Motivo::LibroAjeno,
        .aviso = "El libro que está en libro.estado es el de otro ayllu."},
       "El libro que está en libro.estado es el de otro ayllu."},
      {{.motivo = Motivo::EntradaRechazada,
        .asamblea = asamblea,
        .causa = "ninguna delegación del libro autoriza a «ana» a asentar actas"},
       "el acta de la asamblea abababababab no se asienta, y no se escribió nada: ninguna "
       "delegación del libro autoriza a «ana» a asentar actas"},
      // 2026-07-14 19:10:00 and 20:01:00 UTC.
      {{.motivo = Motivo::RelojAtrasado,
        .valor = 1'784'056'200,
        .limite = 1'784'059'260,
        .aviso = "Puede ser que este reloj esté atrasado."},
       "la última cabeza del libro está fechada el 2026-07-14 20:01:00 UTC, después del reloj de "
       "este equipo, que marca 2026-07-14 19:10:00 UTC: un acta fechada antes de esa cabeza "
       "rompería el libro; no se hizo nada. Puede ser que este reloj esté atrasado."},
      {{Motivo::TestigoSinRelectura}, "testigo"},
      {{.motivo = Motivo::PadronInutil, .aviso = kPadronCorto}, kPadronCorto},
      {{.motivo = Motivo::SemillaAjena, .alias = "ana", .aviso = kSemillaAjena}, kSemillaAjena},
  };
  // Being a set, it counts a reason once however many rows it has: the two rows of `YaFirmo` leave
  // one element, so the number of rows need not match the number of reasons.
  std::set<Motivo> dichos;
  for (const auto& caso : casos) {
    // Expectations rather than assertions, so one run reports each row whose words differ instead
    // of stopping at the first.
    EXPECT_EQ(caso.rechazo.display(), caso.texto);
    // Actions return their refusals wrapped in an `ErrorAccion`. The wrapper has to read exactly
    // like the refusal inside it, with no prefix of its own, or the notice would change with the
    // path the refusal took.
    EXPECT_EQ(ErrorAccion(caso.rechazo).display(), caso.texto);
    // The loop after this one walks the enumerators by number from 0 and looks each up here, so it
    // relies on `Motivo` having no gaps in its values. A reason declared before `SemillaAjena`
    // without a row fails there with its number printed; one declared after it is reached only
    // when the loop's bound is moved to the new last name.
    dichos.insert(caso.rechazo.motivo);
  }
  // Every refusal has its row: the last one declared is `SemillaAjena`.
  for (int motivo = 0; motivo <= static_cast<int>(Motivo::SemillaAjena); ++motivo)
    EXPECT_TRUE(dichos.contains(static_cast<Motivo>(motivo))) << motivo;
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app::modelo
