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

// The heads of the file; a missing file has none. Any other failure to read the file, or
// bytes that do not decode, is an error naming the file ("testigo.pc corrupto" for bytes that
// do not decode), so that no writer replaces a history it could not read.
ormelan_store::Lectura<std::vector<marlit_core::tipos::Cabeza>> leer_testigo(
    const ormelan_store::Almacen& almacen);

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
