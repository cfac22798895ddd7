// Test support: 32-byte values (seeds, hashes, salts) and key pairs that a test names by one
// byte, the same byte always giving the same value.
#pragma once

#include <base/bytes.h>

#include <cstdint>

namespace ayllu_prueba {

// The 32 bytes all equal to `byte`.
inline base::ByteArray<32> lleno(uint8_t byte) {
  base::ByteArray<32> salida;
  salida.fill(byte);
  return salida;
}

// The key pair whose seed is `lleno(byte)`, of any type made by `Par::from_seed` from 32
// bytes (crypto::KeyPair, kelmo_core::Keypair).
template <typename Par>
Par par(uint8_t byte) {
  return Par::from_seed(lleno(byte));
}

}  // namespace ayllu_prueba
