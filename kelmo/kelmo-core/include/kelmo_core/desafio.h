// Challenge and response header lines: one party proves to another that it holds an
// identity's key in a single exchange. The challenger sends a realm and a nonce; the
// responder signs a message built from them and its own public key, and answers with
// that key ("cara") and the signature ("sig") in hexadecimal.
//
// The module keeps no state: it issues no nonces, remembers none and knows no clock.
// `verificar` proves only that the holder of the key in "cara" signed this realm and this
// nonce; whether that key is acceptable, and whether the nonce is fresh, is the caller's.
//
// Realm and nonce are joined by the byte 0x1E with no length, so a realm or a nonce that
// itself contains 0x1E could make two different pairs sign the same message: such a
// pair is neither signed, verified nor parsed.
//
// Pure functions.
#pragma once

#include <kelmo_core/identity.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelmo_core::desafio {

// "kelmo-desafio-v1", 0x00, realm, 0x1E, nonce, 0x1E, the 32 key bytes.
base::Bytes mensaje(std::string_view realm, std::string_view nonce, const PublicKey& cara);

// Whether realm and nonce can be joined into a message that no other pair gives.
bool separables(std::string_view realm, std::string_view nonce);

struct Desafio {
  std::string realm;
  std::string nonce;

  // `Kelmo realm="…", nonce="…"`, with every double quote removed from both values.
  std::string cabecera() const;
  static std::optional<Desafio> de_cabecera(std::string_view line);

  friend bool operator==(const Desafio&, const Desafio&) = default;
};

struct Respuesta {
  Signature firma{};
  PublicKey cara{};

  // None when realm or nonce contains the byte 0x1E.
  static std::optional<Respuesta> firmar(const Keypair& keypair, std::string_view realm,
                                         std::string_view nonce);
  // The error of the signature check; `InvalidSignature` too when realm or nonce
  // contains the byte 0x1E.
  std::expected<void, KelmoError> verificar(std::string_view realm, std::string_view nonce) const;

  // `Kelmo cara="<64 hex>", sig="<128 hex>"`.
  std::string cabecera() const;
  static std::optional<Respuesta> de_cabecera(std::string_view line);

  friend bool operator==(const Respuesta&, const Respuesta&) = default;
};

// The (key, value) pairs of a parameter list, in order, duplicates kept. Pieces are split
// at every comma, quotes notwithstanding; keys are trimmed and lowercased, values trimmed
// and stripped of every double quote at either end.
std::vector<std::pair<std::string, std::string>> parametros(std::string_view text);

// Two lowercase hexadecimal digits per byte.
std::string hex(base::ByteView bytes);
// Upper- and lowercase digits; none for an odd length or any other character.
std::optional<base::Bytes> de_hex(std::string_view text);

}  // namespace kelmo_core::desafio
