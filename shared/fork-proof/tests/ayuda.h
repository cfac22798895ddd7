// Small helpers shared by the signed-log tests.
#pragma once

#include <ayllu_prueba/llenos.h>
#include <base/hex.h>
#include <fork_proof/fork_proof.h>

#include <string>
#include <string_view>

namespace ayuda {

using ayllu_prueba::lleno;

inline base::Bytes bytes(std::string_view hex) { return *base::hex::decode(hex); }

template <size_t N>
base::ByteArray<N> array(std::string_view hex) {
  return *base::hex::decode_lowercase<N>(hex);
}

inline std::string hex(base::ByteView bytes) { return base::hex::encode(bytes); }

inline base::Bytes texto(std::string_view text) {
  auto view = base::as_bytes(text);
  return base::Bytes(view.begin(), view.end());
}

// A log by the writer of `seed` with `count` entries whose payloads are "<prefix><i>".
inline fork_proof::LogFirmado log_de(uint8_t seed, size_t count, std::string_view prefix = "e") {
  auto escritor = fork_proof::Escritor::desde_semilla(lleno(seed));
  for (size_t i = 0; i < count; ++i)
    escritor.anexar(texto(std::string(prefix) + std::to_string(i)));
  return escritor.log();
}

}  // namespace ayuda
