// A program authorisation: a program named by its hash, the permission bits it is to
// receive and a free text. Its binary form is the 8 ASCII bytes "velk-au1" followed by the
// compact encoding of the record; its seal, the hash of the whole binary form, is the
// proposal an assembly votes on.
//
// Plain values; every function is pure and safe from any thread.
#pragma once

#include <base/bytes.h>
#include <format/cable.h>
#include <format/campos.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ormelan_core::programa {

inline constexpr std::string_view kMagia = "velk-au1";

struct AutorizacionPrograma {
  base::ByteArray<32> programa{};  // the program's hash; the capability's object
  uint32_t permisos = 0;
  std::string descripcion;  // enters the bytes and therefore the seal

  // The binary form, or "autorizacion :: no serializa" when the text is not UTF-8.
  std::expected<base::Bytes, std::string> serializar() const;
  // None when the bytes do not begin with the magic (not an authorisation); otherwise the
  // record, or "autorizacion :: cuerpo ilegible" when the body does not decode. Bytes after
  // the record are ignored.
  static std::optional<std::expected<AutorizacionPrograma, std::string>> deserializar(
      base::ByteView bytes);
  // BLAKE3 of the whole binary form, magic included, or the error of `serializar`.
  std::expected<format::cable::Hash, std::string> sello() const;

  // The record after the magic.
  using Campos =
      format::compact::Campos<&AutorizacionPrograma::programa, &AutorizacionPrograma::permisos,
                              &AutorizacionPrograma::descripcion>;

  friend bool operator==(const AutorizacionPrograma&, const AutorizacionPrograma&) = default;
};

}  // namespace ormelan_core::programa
