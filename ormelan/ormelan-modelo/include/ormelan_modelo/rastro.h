// What the community folder kept of its book beside `libro.estado` and `testigo.pc`: the heads
// of the witness files `ormelan testigo apartar` set aside, and the bodies of entered minutes in
// the content store, which only an entry writes. Both stand for the book as much as the witness
// does: a book that lacks what they show lost acts that were entered, and a folder that holds
// them and no book lost its book.
//
// Thread-safety: reads only, from any thread, beside writers: the files are replaced whole.
#pragma once

#include <base/bytes.h>
#include <format/cable.h>
#include <kelmo_core/identity.h>
#include <marlit_core/tipos.h>
#include <ormelan_libro/verificacion.h>
#include <ormelan_store/almacen.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ormelan_app::modelo {

// Signed minutes a content-store file holds, as an entry stores them, the seal of the
// constitution they were closed under and who attended: whose they are.
struct CuerpoVisto {
  ormelan_libro::Rastro::Guardada guardada;
  format::cable::Hash constitucion{};
  std::vector<kelmo_core::IdentityId> asistentes;
  friend bool operator==(const CuerpoVisto&, const CuerpoVisto&) = default;
};

// Whether the minutes of each content-store file judged so far carry the signatures of the
// members of the constitution of seal `constitucion` that entering them asks, by file name: a
// file there is named by the hash of its bytes, so they are checked once. Shared by the rastros
// read with it, from any thread.
struct FirmasJuzgadas {
  explicit FirmasJuzgadas(const format::cable::Hash& sello) : constitucion(sello) {}
  const format::cable::Hash constitucion;
  std::mutex mutex;
  std::map<format::cable::Hash, bool> por_cuerpo;  // guarded by `mutex`
};

// The content store's files judged so far, by name: the signed minutes each holds, or none
// for a file that holds something else (a proposal) or does not read. A file there is named by
// the hash of its bytes, so what it holds is judged once.
struct CuerposVistos {
  std::vector<std::pair<format::cable::Hash, std::optional<CuerpoVisto>>> cuerpos;  // by name
  // When the content store's folder last changed as it was listed: its files are only ever
  // added or removed, each change of them changes the folder, and while it has not changed
  // the files judged are those that stand there.
  std::optional<std::filesystem::file_time_type> cambio;
  // The signatures checked of those the book did not hold, which are not checked again.
  std::shared_ptr<FirmasJuzgadas> firmas;

  // What the files hold; the signatures checked only save work.
  friend bool operator==(const CuerposVistos& a, const CuerposVistos& b) {
    return a.cuerpos == b.cuerpos && a.cambio == b.cambio;
  }
};

// The heads of a witness file as far as they read: the count, then each head up to the first
// that does not decode; none for bytes that do not begin with a count. Their signatures are not
// checked here.
std::vector<marlit_core::tipos::Cabeza> cabezas_legibles(base::ByteView bytes);

// What the folder kept beside its witness file. The content store's files judged in `vistos`
// are not read again, and `vistos` becomes what stands there now. Minutes of another community
// (under another constitution than the folder's, attended by none of its members) are set apart
// as they are read; of the rest, those a book lacks are judged when asked
// (`Rastro::por_que_no`): minutes stand for an entry only when they are of an assembly the
// folder holds and, under the folder's constitution, carry the signatures of its members that
// entering them asks. Those under another version of it are not judged by this one's roll.
// With no constitution to read, nothing is set apart.
ormelan_libro::Rastro rastro_de(const ormelan_store::Almacen& almacen, CuerposVistos* vistos);
ormelan_libro::Rastro rastro_de(const ormelan_store::Almacen& almacen);

// Whether the folder, whose book's state is missing, shows that it had a book: a witness file,
// readable or not (only an entry writes one), heads of the book's name in it (`cabezas`), a
// witness file set aside, or entered minutes in its content store.
bool hubo_libro(const ormelan_store::Almacen& almacen,
                std::span<const marlit_core::tipos::Cabeza> cabezas,
                const ormelan_libro::Rastro& rastro);

// What the folder shows its book lacks, as every command and action that would act on the
// book or on minutes it may hold tells it: the notice of a book lost (its state missing from a
// folder that shows it had one) or short (it lacks acts the heads or the content store show
// were entered); none for a book that holds all of it, one that is not there and never was,
// and one that cannot be read (told by its own notice).
struct LibroIncompleto {
  bool perdido = false;
  std::string aviso;  // the notice, whole
};
std::optional<LibroIncompleto> libro_incompleto(const ormelan_store::Almacen& almacen,
                                                const ormelan_libro::Rastro& rastro);
// Whether the content store keeps the minutes of seal `sello` as entered.
bool guardada_como_asentada(const ormelan_libro::Rastro& rastro, const format::cable::Hash& sello);
// The minutes the content store keeps as entered that could have been entered, for whoever asks
// with no book to hold them: every body `Rastro::por_que_no` does not set apart.
std::vector<ormelan_libro::Rastro::Guardada> asentadas_de(const ormelan_libro::Rastro& rastro);
// The bodies of minutes that stand for no entry of this community's book: those set apart as
// the store was read and, of the rest, those the book does not hold that could not have been
// entered (`contraste`, judged against the book) or, with no book, every one.
std::vector<ormelan_libro::Rastro::Extraviada> extraviadas_de(
    const ormelan_libro::Rastro& rastro, const ormelan_libro::Contraste* contraste);

}  // namespace ormelan_app::modelo
