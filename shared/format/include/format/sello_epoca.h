// The epoch seal of a sovereign counter: epoch, total spent, head and entry count of the
// epoch's log, the anchor linking it to the previous epoch, and the author's key, signed
// by that author. A superblock carries one; the log witness compares them.
//
// The signed message is 140 hand-built bytes (little-endian integers):
//   "oskel::sello-epoca" (18) | version 1 (u16) | epoca (u64) | gastado (u64) |
//   cabeza (32) | entradas (u64) | ancla (32) | autor (32)
// The signature is made over these bytes themselves; the seal hash is BLAKE3 of the same
// bytes, so it does not cover the signature.
//
// The stored form is the compact encoding of the seven fields in declaration order, the
// signature as 64 raw bytes with no count. Checking the signature belongs to the signed-log
// library, which knows Ed25519.
//
// A seal is a plain value; every function here is pure.
#pragma once

#include <base/bytes.h>
#include <base/try.h>
#include <format/cable.h>
#include <format/campos.h>
#include <format/compact.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace format::tipos {

inline constexpr std::string_view kEtiquetaSelloEpoca = "oskel::sello-epoca";
inline constexpr uint16_t kVersionSelloEpoca = 1;
inline constexpr size_t kLargoMensajeSelloEpoca = 140;

struct SelloEpoca {
  uint64_t epoca = 0;
  uint64_t gastado = 0;
  cable::Hash cabeza{};
  uint64_t entradas = 0;
  cable::Hash ancla{};
  base::ByteArray<32> autor{};
  base::ByteArray<64> firma{};

  base::ByteArray<kLargoMensajeSelloEpoca> mensaje() const {
    base::ByteArray<kLargoMensajeSelloEpoca> out{};
    uint8_t* at = out.data();
    auto put_raw = [&](base::ByteView bytes) { at = std::copy(bytes.begin(), bytes.end(), at); };
    put_raw(base::as_bytes(kEtiquetaSelloEpoca));
    at = base::put_le<uint16_t>(at, kVersionSelloEpoca);
    at = base::put_le<uint64_t>(at, epoca);
    at = base::put_le<uint64_t>(at, gastado);
    put_raw(cabeza);
    at = base::put_le<uint64_t>(at, entradas);
    put_raw(ancla);
    put_raw(autor);
    return out;
  }

  cable::Hash hash() const { return cable::hash(mensaje()); }

  using Campos = compact::Campos<&SelloEpoca::epoca, &SelloEpoca::gastado, &SelloEpoca::cabeza,
                                 &SelloEpoca::entradas, &SelloEpoca::ancla, &SelloEpoca::autor,
                                 &SelloEpoca::firma>;

  friend bool operator==(const SelloEpoca&, const SelloEpoca&) = default;
};

}  // namespace format::tipos
