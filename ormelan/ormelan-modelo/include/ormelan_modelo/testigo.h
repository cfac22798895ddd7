// The witness-head file `testigo.pc`: the signed heads of the book, in the order they were
// anchored, as the compact encoding of a sequence of heads (a varint count, then each
// head). The file only grows, one head per entry; every load verifies the book against it
// and builds the acts' certificates from it.
//
// Thread-safety: reading may run beside anything; writing replaces the file whole, so a
// reader or a crash meets the old or the new file. Writers hold the folder's lock.
#pragma once

#include <base/bytes.h>
#include <marlit_core/tipos.h>
#include <ormelan_modelo/errores.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_store/almacen.h>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ormelan_app::modelo {

// The heads in file order, or none when the bytes are not a sequence of heads. Bytes after
// the last head are ignored.
std::optional<std::vector<marlit_core::tipos::Cabeza>> deserializar_cabezas(base::ByteView bytes);

// Whether the heads' signatures are checked as the file is read, or left to the witness of the
// book's verification, which checks each head once and names the first that fails
// (`ormelan_libro::VerificacionLibro::cabeza_sin_firma`): a load goes on from the book it
// verified before, and so checks only the heads the file gained since.
enum class Firmas : uint8_t { AlLeer, AlVerificar };

// The heads a witness file read whole holds, in file order: refused, naming the file, when
// its bytes are not a sequence of heads, or, with `Firmas::AlLeer`, when a head does not carry
// the signature of the key it names (`Dano::CabezaSinFirma`), which no writer of the file
// leaves: the file was changed or damaged, and a witness would pass that head over.
ormelan_store::Lectura<std::vector<marlit_core::tipos::Cabeza>> cabezas_de(
    const ormelan_store::Leido& leido, Firmas firmas = Firmas::AlLeer);

// The heads of the file (`cabezas_de`); a missing file has none. Any other failure to read the
// file, or bytes that do not hold heads, is an error naming the file ("testigo.pc corrupto"
// for bytes that do not), so that no writer replaces a history it could not read.
ormelan_store::Lectura<std::vector<marlit_core::tipos::Cabeza>> leer_testigo(
    const ormelan_store::Almacen& almacen, Firmas firmas = Firmas::AlLeer);

// The folder's witness file found by the book's verification to hold a head without the
// signature of its key, as `cabezas_de` refuses it.
ormelan_store::ErrorArchivo testigo_sin_firma(const ormelan_store::Almacen& almacen);

// The heads of the file, none when it is missing, unreadable or does not decode: what a
// load verifies against.
std::vector<marlit_core::tipos::Cabeza> cabezas(const ormelan_store::Almacen& almacen);

// The screens' notice for a file that `leer_testigo` refused: the file, the cause, and the
// way out, the command that sets it aside. Entries stay refused meanwhile: replacing the
// file would erase what the local witness saw.
Aviso aviso_testigo(const ormelan_store::ErrorArchivo& error);

// Replaces the file whole with the heads; refused, writing nothing, with
// `Motivo::TestigoSinRelectura` when their encoding would not read back as them.
Hecho guardar_testigo(const ormelan_store::Almacen& almacen,
                      std::span<const marlit_core::tipos::Cabeza> cabezas);

}  // namespace ormelan_app::modelo
