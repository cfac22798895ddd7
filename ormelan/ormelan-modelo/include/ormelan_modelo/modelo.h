// The application's screen model: everything the five screens show, and the load that
// builds it from a community folder. A load reads the folder through the store, verifies
// the constitution and replays the book against the witness heads of `testigo.pc` (whole,
// or after an action only past the book a load verified and handed on); it never fails and never
// writes: what cannot be read stays empty and its flag false. A file that is missing is told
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

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ormelan_app::modelo {

// The screen shown, stored as its index.
enum class Vista : uint8_t { Ayllu, Convocatoria, Asamblea, Acta, Libro };

// "El ayllu", "La convocatoria", "La asamblea", "El acta", "El libro".
std::string_view titulo(Vista vista);

// A notice in plain words, and the command it names, if any, which the screens show apart
// from the words, as a command.
struct Aviso {
  std::string texto;
  std::string orden;  // empty: none

  // The words and then the command, as one text: what a screen reader tells.
  std::string entero() const;

  friend bool operator==(const Aviso&, const Aviso&) = default;
};

struct FilaMiembro {
  std::string alias;  // the identity's name in the roll
  kelmo_core::IdentityId id;
  bool llave_aqui = false;  // a seed of this identity is in this folder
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

// A book a load verified green and the folder it was read from: what the next load of that
// folder takes back, so that it replays only the entries added since.
struct LibroVerificado {
  std::filesystem::path carpeta;
  ormelan_libro::LibroVerificado verificado;
};

// The verified book a load hands on, shared by the copies of its model and read by the next
// load only. It is not part of what the screens show: two models compare equal whatever
// book each keeps.
struct LibroGuardado {
  std::shared_ptr<const LibroVerificado> libro;

  friend bool operator==(const LibroGuardado&, const LibroGuardado&) { return true; }
};

struct Modelo {
  std::string aviso;        // the notice line; empty: none
  std::string aviso_orden;  // the command the notice names, shown after it; empty: none
  // The aliases of the members whose seeds are here and give the key the roll holds for them,
  // in the order of the roll; hidden ones ("_…") left out.
  std::vector<std::string> alias_locales;
  std::vector<FilaMiembro> miembros;
  std::string sello_corto;
  std::string lugar;
  std::string convocante;
  std::string comienzo;
  std::string antelacion;
  std::vector<FilaPunto> puntos;
  std::vector<FilaResultado> resultados;
  std::vector<FilaActa> actas;
  std::string libro_rojo;
  // The notices of the folder's files that are there and cannot be used, or missing where
  // another file names them; absent for a file that reads, and for one that is missing
  // where nothing says it should be there.
  std::optional<Aviso> constitucion_danada;
  std::optional<Aviso> padron_danado;
  std::optional<Aviso> puntero_danado;
  std::optional<Aviso> asamblea_danada;
  std::optional<Aviso> acta_danada;
  std::optional<Aviso> libro_danado;
  std::optional<Aviso> testigo_danado;
  // A book that reads and does not verify, in plain words: the file, the entry where its
  // chain breaks and why, what became of the acts before it (they verified, and `actas`
  // lists them), and the way on, with the command that checks the certificates already
  // given; `libro_rojo` is its detail. Absent for a green book, and when there is none.
  std::optional<Aviso> libro_roto;
  // The notices of the members' seeds in `claves` that cannot be used (unreadable, a folder,
  // a link that leads nowhere, not 32 bytes) or that act for nobody (a key that is not the
  // one the roll holds for their alias, an alias the roll does not name), in the order of
  // their aliases: their members are missing from `alias_locales`, and every screen says why.
  std::vector<Aviso> semillas_danadas;
  std::optional<std::filesystem::path> carpeta;
  // The id of the assembly in course these fields show (the seal of its call), and the seal
  // of its minutes' body: what an action started from these screens acts on.
  std::optional<base::ByteArray<32>> asamblea_id;
  std::optional<base::ByteArray<32>> sello_acta;
  std::optional<std::string> yo;
  uint64_t umbral = 0;
  uint64_t umbral_enmienda = 0;
  uint64_t antelacion_segundos = 0;
  uint64_t quorum = 0;
  uint64_t presentes = 0;
  uint64_t firmantes = 0;
  uint64_t altura = 0;
  // The acts the verification counted: all of a green book's, those before the break of a
  // red one's.
  uint64_t actas_asentadas = 0;
  bool hay_ayllu = false;
  bool constitucion_firmada = false;
  bool hay_asamblea = false;
  bool hay_acta = false;
  bool acta_con_umbral = false;
  bool acta_asentada = false;
  bool hay_libro = false;
  bool libro_verde = false;
  bool hay_testigos = false;
  // The folder holds a book that this load did not verify: a load that verifies it follows,
  // and the book's fields stay empty until then.
  bool libro_por_verificar = false;
  // Nothing was read yet: the placeholder shown until the first load arrives, whose screens
  // say only that the community is opening.
  bool abriendo = false;
  std::optional<uint64_t> acta_elegida;
  // The error text of the last action, which stays the notice through the reloads that
  // follow it until the next action or reload starts. Loads leave it absent; the update
  // function keeps it.
  std::optional<std::string> aviso_de_accion;
  // The focus key of the control whose action left that error. Once a load shows a state
  // without that control, the notice takes its key, so that the focus, which was on the
  // control, lands on the line that tells why nothing was done. Kept with the error.
  std::optional<uint64_t> foco_de_accion;
  // Where the book screen's acts row stands: how far it is scrolled, in pixels from its
  // start, and whether it brings the shown act's button into sight (as it does when the
  // screen opens and after a choice) rather than stay where it was scrolled. The update
  // function sets them and keeps them through loads.
  double desplazamiento_actas = 0.0;
  bool traer_acta_mostrada = true;
  Vista vista = Vista::Ayllu;
  // The book this load verified green, for the next load to take back; empty when the book
  // is missing, red or was not verified.
  LibroGuardado libro_guardado;
  // What the screens keep from one frame to the next; nothing they show depends on it.
  Guardado guardado;

  // The placeholder shown until the first load arrives: the notice on the assembly screen,
  // and nothing else on any screen.
  static Modelo vacio(std::string aviso);

  // Whether the member row named `yo` is present, respectively signed the minutes.
  bool yo_presente() const;
  bool yo_firme_acta() const;
  // Whether the screens may act as `yo`: a member whose seed here gives the key the roll
  // holds for them (one of `alias_locales`), in a community whose roll reads.
  bool yo_actua() const;

  friend bool operator==(const Modelo&, const Modelo&) = default;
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
// As `cargar_en` but for the book, which is not read: only the folder's small files. The
// book's fields stay empty and `libro_por_verificar` tells whether the folder holds one.
Modelo cargar_sin_libro_en(const std::optional<std::filesystem::path>& carpeta, Vista vista,
                           const std::optional<std::string>& alias);

// The system clock in whole Unix seconds; 0 before 1970.
uint64_t ahora();
// "2025-12-15 09:51 UTC": the UTC date and time of Unix seconds.
std::string fecha(uint64_t segundos);
// "59 min", "23 h", "1 día 1 h", "2 días 0 h": a span of seconds, truncated.
std::string duracion(uint64_t segundos);
// The count and its word, singular for one and plural otherwise: "1 sobre", "0 sobres".
std::string contado(uint64_t n, std::string_view uno, std::string_view varios);

}  // namespace ormelan_app::modelo
