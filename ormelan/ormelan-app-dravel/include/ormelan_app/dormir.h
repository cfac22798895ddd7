// The sleep record: what the application keeps when it is put to sleep, for a runtime that
// asks (this system's runtime never does). Only what a reload cannot recover from the
// community folder is kept: the screen, the chosen alias and the folder. In the compact
// encoding, in this order:
//
//   version  u32 varint, always 1
//   screen   one raw byte, the `Vista` value
//   alias    optional text: byte 0, or byte 1, the varint byte length and the UTF-8 bytes
//   folder   optional path, as the alias
//
// Bytes after the record are ignored. Pure functions but for the load `despertar` queues.
#pragma once

#include <base/bytes.h>
#include <ormelan_app/actualizar.h>
#include <ormelan_modelo/modelo.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ormelan_app::dormir {

inline constexpr uint32_t kVersionSueno = 1;

struct Sueno {
  uint32_t version = kVersionSueno;
  uint8_t pantalla = 0;  // as written; waking takes any value above 4 for the assembly room
  std::optional<std::string> alias;
  std::optional<std::filesystem::path> carpeta;

  friend bool operator==(const Sueno&, const Sueno&) = default;
};

// The record's bytes; none when the folder's path is not valid UTF-8 (it cannot be written
// as a text).
std::optional<base::Bytes> serializar_sueno(const Sueno& sueno);
// The record at the start of `bytes`, whatever its version; none when the bytes do not hold
// one (truncated, an overlong varint, an optional byte other than 0 or 1, a text that is not
// UTF-8).
std::optional<Sueno> deserializar_sueno(base::ByteView bytes);

// The model's record: version 1, its screen, `yo` and `carpeta`.
std::optional<base::Bytes> dormir(const Modelo& modelo);

// The placeholder of a record of version 1, with its screen (the assembly room for one above
// 4), alias and folder, after queueing one reload of that folder for them; none, and nothing
// queued, for bytes that are no such record.
std::optional<Modelo> despertar(base::ByteView bytes, const Lanzador& lanzar);

}  // namespace ormelan_app::dormir
