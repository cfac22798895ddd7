// The application's screen model: everything the five screens show, and the load that
// builds it from a community folder. A load reads the folder through the store, verifies
// the constitution and replays the book against the witness heads of `testigo.pc` (whole,
// or after an action only past the book a load verified and handed on); it never fails and never
// writes: a file it cannot read gives no value, only its state. A file that is missing is told
// apart from one that is there and cannot be read or is damaged: each file the screens need
// that is damaged, unreadable, or missing where another file names it (the constitution, the
// roll, the pointer to the assembly in course, that assembly, its minutes, the book's state,
// the witness heads, the user's sealed envelopes, the members' seeds) gets a notice naming it, its
// cause and the way on, which the screens that need it show in place of what it holds.
//
// Plain values. A load reads only, holds no lock and may run on any thread, beside actions
// that write the same folder: their files are replaced whole, so a load sees each file old
// or new, and the next load sees the settled state.
#pragma once

#include <base/bytes.h>
#include <kelmo_core/identity.h>
#include <ormelan_libro/verificacion.h>
#include <ormelan_modelo/guardado.h>
#include <ormelan_modelo/rastro.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ormelan_app::modelo {

// The screen shown, stored as its index.
enum class Vista : uint8_t { Ayllu, Convocatoria, Asamblea, Acta, Libro };
// The number of screens, one per `Vista`.
inline constexpr size_t kPantallas = 5;

// "El ayllu", "La convocatoria", "La asamblea", "El acta", "El libro".
std::string_view titulo(Vista vista);

// A notice in plain words, and the command it names, if any, which the screens show apart
// from the words, as a command. A long notice may open with one short sentence of its own,
// what happened and what to do, which a reader hears first; its words and its command are
// then the detail, for whoever reads on.
struct Aviso {
  std::string texto;
  std::string orden;  // empty: none
  std::string breve;  // empty: none

  // The short sentence, the words and then the command, as one text: what the screen shows.
  std::string entero() const;
  // What follows the short sentence: the words and the command; all of it without one.
  std::string detalle() const;

  friend bool operator==(const Aviso&, const Aviso&) = default;
};

struct FilaMiembro {
  std::string alias;  // the identity's name in the roll
  kelmo_core::IdentityId id;
  bool llave_aqui = false;  // the window acts as this identity by a seed in this folder
  bool presente = false;
  bool firmo = false;  // a valid signature on the minutes

  friend bool operator==(const FilaMiembro&, const FilaMiembro&) = default;
};

// What one member whose seed is here did on an agenda item: their ballot, and in a secret
// ballot their envelope. A load gives it for every such member, so that the room shows the
// member chosen their own state at once, whoever was chosen when the folder was read.
struct VotoPropio {
  std::string alias;     // the member's alias, as `alias_locales` holds it
  bool ya_vote = false;  // the member already has a ballot or an envelope in it
  // How many ballots or envelopes: what a vote pressed on this screen tells its action the
  // screen showed (`Visto::votos`).
  uint32_t votos = 0;
  // How the member's envelope that stands (the last deposited) counts once it is opened: 0
  // in favour, 1 against, 2 abstaining, as a vote's choice; absent while no opening opens it.
  std::optional<uint8_t> mi_apertura;
  // The member's last envelope in a secret ballot, still closed while the assembly is open,
  // when no file kept here opens it: missing, unreadable or damaged.
  std::optional<Aviso> sobre_danado;
  // The member's envelope that stands (the last one deposited) has an opening that opens it.
  bool sobre_abierto = false;

  friend bool operator==(const VotoPropio&, const VotoPropio&) = default;
};

// What an item that is not voted on says of itself, in its state line and on the agenda.
inline constexpr std::string_view kSoloInforma = "informa, no se vota";

struct FilaPunto {
  std::string clave;
  std::string titulo;
  std::string propuesta;  // the proposal's text
  // The hash the item's deliberation names its proposal by, which a vote on it endorses;
  // absent while it has none.
  std::optional<base::ByteArray<32>> hash_propuesta;
  uint32_t a_favor = 0;
  uint32_t en_contra = 0;
  uint32_t abstenciones = 0;
  uint32_t sin_contar = 0;
  // Of those not counted, the sealed envelopes that no opening opens and that a later envelope
  // of the same voter replaced: the program opens only a voter's last envelope, so nobody opens
  // these, and none of them waits to be opened.
  uint32_t sobres_reemplazados = 0;
  bool se_vota = false;          // false: the item only informs
  bool tiene_propuesta = false;  // the assembly holds a deliberation for this key
  bool secreta = false;
  // What each member whose seed is here did on it, in the order of `alias_locales`; empty
  // while the item has no deliberation.
  std::vector<VotoPropio> propios;

  // What the member `alias` did on it; null for an alias that is no member acting here.
  const VotoPropio* de(const std::optional<std::string>& alias) const;

  // The row's state line: "informa, no se vota", "sin propuesta todavía", "{} sobres
  // cerrados" or "{} a favor · {} en contra · {} abstenciones", each count agreeing with
  // its word ("1 sobre cerrado", "1 abstención").
  std::string estado_dicho() const;
  // What the member's opened envelope tells, with the item: "sobre abierto: Cuota, cuenta a
  // favor" ("cuenta en contra", "cuenta como abstención"), or, opened once more, "tu sobre ya
  // estaba abierto: Cuota, cuenta a favor"; empty while it is not open.
  std::string sobre_abierto_dicho(const VotoPropio& propio, bool otra_vez = false) const;

  friend bool operator==(const FilaPunto&, const FilaPunto&) = default;
};

struct FilaResultado {
  std::string punto;
  std::string titulo;
  uint32_t a_favor = 0;
  uint32_t en_contra = 0;
  uint32_t abstenciones = 0;
  bool aprobada = false;

  friend bool operator==(const FilaResultado&, const FilaResultado&) = default;
};

// An entered act of the book as the book's verification gives it: its kind, its
// certificate token, its entry number.
using FilaActa = ormelan_libro::ActaDelLibro;

// What stands at a file of the folder as a load met it: nothing, where nothing names it; what
// it holds; or its notice, naming it, its cause and the way on: there and unusable, or missing
// where another file names it.
struct Nada {
  friend bool operator==(const Nada&, const Nada&) = default;
};
template <typename T>
struct Archivo {
  std::variant<Nada, T, Aviso> estado;

  const T* leido() const { return std::get_if<T>(&estado); }
  const Aviso* danado() const { return std::get_if<Aviso>(&estado); }
  bool falta() const { return std::holds_alternative<Nada>(estado); }

  friend bool operator==(const Archivo&, const Archivo&) = default;
};

// The community: its constitution and its roll.
struct Comunidad {
  uint64_t umbral = 0;
  uint64_t umbral_enmienda = 0;
  std::string sello_corto;  // the first 12 hex digits of the constitution's seal
  bool constitucion_firmada = false;
  // One row per roll identity, in the roll's order; with no roll to read, the constitution's
  // members, named by their keys, so that no screen counts a community of nobody.
  std::vector<FilaMiembro> miembros;
  // The roll, which every community has: its notice when it cannot be used, and nobody is named
  // or counted by it.
  std::optional<Aviso> padron_danado;

  friend bool operator==(const Comunidad&, const Comunidad&) = default;
};

// The assembly in course: its call, who is present, and its agenda.
struct EnCurso {
  // The assembly's id (the seal of its call): what an action started from these screens acts on.
  base::ByteArray<32> id{};
  std::string lugar;
  std::string convocante;
  std::string comienzo;
  std::string antelacion;
  uint64_t antelacion_segundos = 0;
  uint64_t quorum = 0;
  uint64_t presentes = 0;
  std::vector<FilaPunto> puntos;

  friend bool operator==(const EnCurso&, const EnCurso&) = default;
};

// The minutes of the assembly in course.
struct Minutas {
  // The seal of their body, which signatures leave as it is: what signing and entering act on.
  base::ByteArray<32> sello{};
  uint64_t firmantes = 0;  // members with a valid signature on them
  bool acta_con_umbral = false;
  std::vector<FilaResultado> resultados;
  // The book's first entry that holds them, when the book holds them: in a red book, at or past
  // its break they are in an entry that does not verify.
  std::optional<uint64_t> entrada_del_acta;
  // The content store keeps them as entered, and the book the folder holds (if any) does not,
  // or cannot be read: they were entered into the book this folder lost part or all of.
  bool asentada_sin_libro = false;

  friend bool operator==(const Minutas&, const Minutas&) = default;
};

// Why a book that reads is not green: its replay breaks at an entry (`Cadena`); it verifies
// and forked, two heads of one size disagreeing (`Bifurcado`); it verifies and holds fewer
// entries than its witness saw (`Corto`); or its witness file is another book's, which holds
// none of its heads (`TestigoAjeno`): nothing stands behind it, and nothing is added to a
// witness that is not its own.
enum class Quiebre : uint8_t { Cadena, Bifurcado, Corto, TestigoAjeno };

// Where a book that reads is not green: in plain words, the file, what breaks and why, what
// became of its acts and the way on, with the command that checks the certificates already
// given where they still hold; for `Cadena` the entry where it breaks (for the others, the
// book's count of entries: no entry of it lies there); what breaks in one line ("su cadena se
// rompe en la entrada nº 5, que …"), the book's state; and the verdict's own form, its detail
// (a fork's: the red verdict of its certificates; none for a short book).
struct Rotura {
  Aviso aviso;
  uint64_t entrada = 0;
  std::string dicha;
  std::string detalle;
  Quiebre quiebre = Quiebre::Cadena;

  friend bool operator==(const Rotura&, const Rotura&) = default;
};

// The book as this load verified it.
struct Libro {
  uint64_t altura = 0;  // entries in its log
  // The acts the verification counted: all of a green book's, those before the break of a red
  // one's, which `actas` lists.
  uint64_t actas_asentadas = 0;
  std::vector<FilaActa> actas;
  // The witness heads: whether they hold one of the book's keys, and their notice when
  // `testigo.pc` cannot be used.
  bool hay_testigos = false;
  std::optional<Aviso> testigo_danado;
  // What became of the local witness of a book that holds acts, each of which its entry
  // anchored in `testigo.pc`, when that file reads and holds no head of the book: it is missing
  // and files set aside are there (`Apartado`: their heads that read still cover the acts they
  // covered), it is missing and nothing was set aside (`Perdido`), or it holds none of the
  // book's heads (`SinCabezas`). The acts no head covers then lost the head that did.
  enum class Ausencia : uint8_t { Ninguna, Apartado, Perdido, SinCabezas };
  Ausencia testigo_ausente = Ausencia::Ninguna;
  // Not green: where its chain breaks, its fork, or what it lacks of what its witness saw.
  // Absent for a green book.
  std::optional<Rotura> rotura;
  // The time of the book's latest head, the earliest an act entered next may carry, when it is
  // after this computer's clock as the load read it: the book takes no act until that clock
  // reaches it. Its notice says both ways it can be (this clock is behind, or an act was entered
  // with a clock ahead).
  struct Adelanto {
    uint64_t cabeza = 0;
    uint64_t reloj = 0;
    Aviso aviso;
    friend bool operator==(const Adelanto&, const Adelanto&) = default;
  };
  std::optional<Adelanto> adelanto;

  friend bool operator==(const Libro&, const Libro&) = default;
};

// A book this load did not verify: a load that verifies it follows.
struct PorVerificar {
  friend bool operator==(const PorVerificar&, const PorVerificar&) = default;
};

// What a load read of the folder, the same whoever is chosen: replaced whole by each load.
struct Leido {
  // The aliases of the members whose seeds are here and give the key the roll holds for them,
  // in the order of the roll; hidden ones ("_…") left out.
  std::vector<std::string> alias_locales;
  // The notices of the members' seeds in `claves` that cannot be used (unreadable, a folder,
  // a link that leads nowhere, not 32 bytes) or that act for nobody (a key that is not the
  // one the roll holds for their alias, an alias the roll does not name), in the order of
  // their aliases: their members are missing from `alias_locales`, and every screen says why.
  std::vector<Aviso> semillas_danadas;
  // The notices of the seeds of `alias_locales` whose files other users of this computer may
  // read, in the order of their aliases: they act, and whoever reads them signs as their member.
  std::vector<Aviso> semillas_abiertas;
  // The constitution: nothing (no community to show: one is constituted), the community, or
  // its notice.
  Archivo<Comunidad> ayllu;
  // The pointer to the assembly in course and that assembly: nothing (none in course), the
  // assembly, or the notice of the pointer or of the assembly's file.
  Archivo<EnCurso> asamblea;
  // Its minutes: nothing (not closed yet), the minutes, or their notice; minutes that are there
  // close the assembly, whether or not they read.
  Archivo<Minutas> acta;
  // The book's state: nothing, a book still to verify, the book verified, or its notice.
  std::variant<Nada, PorVerificar, Libro, Aviso> libro;
  // The notice is of a book lost: its state is missing, and the folder shows it had one.
  bool libro_perdido = false;
  // The notice is of another community's book in this folder's place.
  bool libro_ajeno = false;
  // The notices of the content store's files that hold signed minutes no entry of this
  // community's book stored (another community's, or this one's never entered), by file and
  // why, with the way on: they count for nothing, whatever the book.
  std::vector<Aviso> cuerpos_extraviados;
  // The notice is of a book whose state is there and cannot be read, in a folder that shows it
  // took entries (a witness file, one set aside, entered minutes in the content store): what it
  // holds, the minutes in course among it perhaps, is not known until it reads again.
  bool libro_ilegible_con_rastro = false;

  friend bool operator==(const Leido&, const Leido&) = default;
};

// Nothing read yet: the placeholder shown until the first load arrives, whose screens say only
// what `aviso` says (that the community is opening).
struct Abriendo {
  std::string aviso;
  friend bool operator==(const Abriendo&, const Abriendo&) = default;
};

// The window's own state, which the update function owns and every load leaves as it is.
struct Ventana {
  Vista vista = Vista::Asamblea;
  // The member the user acts as, once chosen or once the first load proposed one.
  std::optional<std::string> yo;
  // The folder given; absent for the default folder.
  std::optional<std::filesystem::path> carpeta;
  // The book entry whose act the book screen shows; absent: the last one.
  std::optional<uint64_t> acta_elegida;
  // The error text of the last action, which stays the notice through the reloads that follow
  // it until the next action or reload starts, or another member is chosen.
  std::optional<std::string> aviso_de_accion;
  // The line that tells how many keys or clicks the window did not take while an action's
  // result took too long. It stands in place of the notice until that result is shown.
  std::optional<std::string> aviso_sin_tomar;
  // The focus key of the control pressed for the last action. Once a load shows a state
  // without that control, what takes its place takes its key, so that the focus, which was on
  // the control, lands there: the notice that tells why nothing was done, or the line that
  // says a vote was taken. Kept until the next action, reload or choice of member.
  std::optional<uint64_t> foco_de_accion;
  // Where the book screen's acts row stands: how far it is scrolled, in pixels from its
  // start, and whether it brings the shown act's button into sight (as it does when the
  // screen opens and after a choice) rather than stay where it was scrolled.
  double desplazamiento_actas = 0.0;
  bool traer_acta_mostrada = true;

  friend bool operator==(const Ventana&, const Ventana&) = default;
};

// A book a load verified green and the folder it was read from: what the next load of that
// folder takes back, so that it replays only the entries added since.
struct LibroVerificado {
  std::filesystem::path carpeta;
  ormelan_libro::LibroVerificado verificado;
  // The content store's files judged for entered minutes, which the next load reads no more.
  CuerposVistos cuerpos;
};

// The verified book a load hands on, shared by the copies of its model and read by the next
// load only, which takes it over when no other model holds it.
using LibroGuardado = std::shared_ptr<LibroVerificado>;

// What the window waits for: the actions started whose outcome has not come yet, and the load
// that shows the last outcome, by its number. Loads are numbered in the order they start; a
// loaded model carries its load's number, and the model the number of the newest load it
// applied, so that a load started before one already applied is dropped (0: no number).
struct Espera {
  size_t acciones = 0;
  uint64_t carga_esperada = 0;
  uint64_t carga_aplicada = 0;
  uint64_t carga = 0;
  // An action's outcome, or the load after it, is still to come.
  bool pendiente() const { return acciones > 0 || carga_aplicada < carga_esperada; }
};

// What the five screens show: what the load read, the window's own state, and beside them,
// never compared, the verified book the next load takes back, what the screens keep from
// one frame to the next and what the window waits for. What depends on the member chosen or the act
// chosen is worked out where it is shown, from the first two.
struct Modelo {
  std::variant<Abriendo, Leido> leido = Abriendo{};
  Ventana ventana;
  LibroGuardado libro_guardado;
  // What the screens keep from one frame to the next; nothing they show depends on it.
  Guardado guardado;
  // What the window waits for; nothing the screens show depends on it.
  Espera espera;

  // The placeholder shown until the first load arrives: the notice on the assembly screen,
  // and nothing else on any screen.
  static Modelo vacio(std::string aviso);

  // What was read, and its parts; null where the folder holds none (or nothing was read yet).
  const Leido* lo_leido() const { return std::get_if<Leido>(&leido); }
  const Comunidad* ayllu() const;
  const EnCurso* asamblea() const;
  const Minutas* acta() const;
  const Libro* libro() const;
  // The notices of the folder's files that cannot be used, or are missing where another file
  // names them; null for a file that reads, and for one that is missing where nothing says it
  // should be there.
  const Aviso* constitucion_danada() const;
  const Aviso* padron_danado() const;
  const Aviso* asamblea_danada() const;  // the pointer to it, or its file
  const Aviso* acta_danada() const;
  const Aviso* libro_danado() const;
  // Whether that notice is of a book lost rather than damaged.
  bool libro_perdido() const { return lo_leido() && lo_leido()->libro_perdido; }
  // The book lacks what the folder shows was entered: lost, or short of its heads or of the
  // minutes the content store keeps as entered.
  bool libro_incompleto() const;
  // The book's state, or its witness file, is another book's: nothing is entered or signed.
  bool libro_ajeno() const;
  // The book's state is there and cannot be read, and the folder shows it took entries.
  bool libro_ilegible() const { return lo_leido() && lo_leido()->libro_ilegible_con_rastro; }
  const Aviso* testigo_danado() const;
  // A red book's break; null for a green book, and where there is none.
  const Rotura* rotura() const;
  // The red verdict's own form (its detail): a broken chain's, or a fork's certificates'; empty
  // for a green book, for a short one, and where there is none.
  std::string libro_rojo() const;
  // The book entry whose act the book screen shows: the one chosen, else the last one.
  std::optional<uint64_t> acta_elegida() const;

  bool abriendo() const { return !lo_leido(); }
  bool hay_ayllu() const { return ayllu() != nullptr; }
  bool hay_asamblea() const { return asamblea() != nullptr; }
  bool hay_acta() const { return acta() != nullptr; }
  bool hay_libro() const { return libro() != nullptr; }
  bool libro_verde() const { return libro() && !libro()->rotura; }
  bool libro_por_verificar() const;
  // The book holds an act whose content is these minutes' seal.
  bool acta_asentada() const { return acta() && acta()->entrada_del_acta; }
  const std::vector<std::string>& alias_locales() const;
  const std::vector<Aviso>& semillas_danadas() const;
  const std::vector<Aviso>& semillas_abiertas() const;
  // The members, the agenda, the results and the acts, empty where there are none.
  const std::vector<FilaMiembro>& miembros() const;
  const std::vector<FilaPunto>& puntos() const;
  const std::vector<FilaResultado>& resultados() const;
  const std::vector<FilaActa>& actas() const;
  // The community's signature threshold; 0 without a community.
  uint64_t umbral() const { return ayllu() ? ayllu()->umbral : 0; }

  // The notice line and the command it names, empty where there is none: the placeholder's,
  // else the last action's error, else the folder's when it holds no community yet.
  std::string aviso() const;
  std::string aviso_orden() const;
  // The member the user acts as.
  const std::optional<std::string>& yo() const { return ventana.yo; }
  // Whether the member row named `yo` is present, respectively signed the minutes.
  bool yo_presente() const;
  bool yo_firme_acta() const;
  // Whether the screens may act as `yo`: a member whose seed here gives the key the roll
  // holds for them (one of `alias_locales`), in a community whose roll reads.
  bool yo_actua() const;

  friend bool operator==(const Modelo& a, const Modelo& b) {
    return a.leido == b.leido && a.ventana == b.ventana;
  }
};

// The model of `carpeta` (the default folder when absent); its `carpeta` is the argument.
Modelo cargar_en(const std::optional<std::filesystem::path>& carpeta, Vista vista,
                 const std::optional<std::string>& alias);
// The model of the folder given; its `carpeta` is absent.
Modelo cargar_de(const std::filesystem::path& carpeta, Vista vista,
                 const std::optional<std::string>& alias);
// The model of the default folder.
Modelo cargar(Vista vista, const std::optional<std::string>& alias);

// As `cargar_en`, after an action: the book is replayed only past `previo`, the book a load
// verified green (its model's `libro_guardado`), when it was verified in the same folder and
// the stored book begins with exactly its entries (the same count, byte for byte) under the
// same heads; any other book is verified whole, as `cargar_en` does. Every load that
// verifies a book green hands it on in its model; the model is the one `cargar_en` would
// give. A `previo` held by no other model is taken over rather than copied.
Modelo recargar_en(const std::optional<std::filesystem::path>& carpeta, Vista vista,
                   const std::optional<std::string>& alias, LibroGuardado previo);
// As `cargar_en` but for the book, which is not read: only the folder's small files. What it
// read holds a book still to verify (`PorVerificar`) when the folder holds one or its witness
// file; with neither, it is the model `cargar_en` gives, which judges what the folder kept
// beside them.
Modelo cargar_sin_libro_en(const std::optional<std::filesystem::path>& carpeta, Vista vista,
                           const std::optional<std::string>& alias);

// The system clock in whole Unix seconds; 0 before 1970.
uint64_t ahora();
// "2025-12-15 09:51 UTC": the UTC date and time of Unix seconds.
std::string fecha(uint64_t segundos);
// "2025-12-15 09:51:07 UTC": the same to the second, where two times a second apart are told.
std::string fecha_exacta(uint64_t segundos);
// Where minutes entered into a red book stand when their entry, `entrada`, lies at or past the
// one where its chain breaks, `rota`: "está en la entrada nº 7 del libro, que no verifica desde
// la entrada nº 5", or, in that very entry, "…, la que rompe su cadena: …". The screens and the
// refusals to sign or enter such minutes tell it alike.
std::string acta_en_libro_roto(uint64_t entrada, uint64_t rota);
// "59 min", "23 h", "1 día 1 h", "2 días 0 h": a span of seconds, truncated.
std::string duracion(uint64_t segundos);
// The count and its word, singular for one and plural otherwise: "1 sobre", "0 sobres".
std::string contado(uint64_t n, std::string_view uno, std::string_view varios);
// Names in a sentence: "ana", "ana y beto", "ana, beto y ceci".
std::string enumeracion(std::span<const std::string> nombres);
// The three counts of a tally, each with its word: "3 a favor · 1 en contra · 1 abstención".
std::string cuentas_dichas(uint64_t a_favor, uint64_t en_contra, uint64_t abstenciones);
// How a ballot counts in the direction `sentido`, as a vote's choice (0 in favour, 1 against,
// 2 abstaining; a larger value as 2): "a favor", "en contra", "como abstención".
std::string_view como_cuenta(uint64_t sentido);

}  // namespace ormelan_app::modelo
