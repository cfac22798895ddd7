#include <base/hex.h>
#include <base/texto.h>
#include <kelmo_core/desafio.h>

#include <algorithm>

namespace kelmo_core::desafio {

namespace {

constexpr std::string_view kScheme = "Kelmo";
constexpr std::string_view kTag = "kelmo-desafio-v1";
constexpr char kSeparator = 0x1e;

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return base::texto::minuscula_ascii(x) == base::texto::minuscula_ascii(y);
         });
}

std::string without_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '"') out.push_back(c);
  }
  return out;
}

// The parameters of a line whose scheme is "Kelmo", or none.
std::optional<std::vector<std::pair<std::string, std::string>>> split_line(std::string_view line) {
  line = base::texto::recortar(line);
  for (size_t position = 0; position < line.size();) {
    const base::texto::Caracter decoded = base::texto::decodificar(line.substr(position));
    if (base::texto::es_blanco(decoded.punto)) {
      if (!equal_ignoring_ascii_case(line.substr(0, position), kScheme)) return std::nullopt;
      return parametros(line.substr(position + decoded.largo));
    }
    position += decoded.largo;
  }
  return std::nullopt;
}

const std::string* first_value(const std::vector<std::pair<std::string, std::string>>& pairs,
                               std::string_view key) {
  for (const auto& [name, value] : pairs) {
    if (name == key) return &value;
  }
  return nullptr;
}

template <size_t N>
std::optional<base::ByteArray<N>> fixed_hex(const std::string* value) {
  if (value == nullptr) return std::nullopt;
  const auto bytes = de_hex(*value);
  if (!bytes || bytes->size() != N) return std::nullopt;
  base::ByteArray<N> out;
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

}  // namespace

base::Bytes mensaje(std::string_view realm, std::string_view nonce, const PublicKey& cara) {
  base::Bytes out;
  out.reserve(51 + realm.size() + nonce.size());
  base::append(out, base::as_bytes(kTag));
  out.push_back(0x00);
  base::append(out, base::as_bytes(realm));
  out.push_back(kSeparator);
  base::append(out, base::as_bytes(nonce));
  out.push_back(kSeparator);
  base::append(out, cara);
  return out;
}

bool separables(std::string_view realm, std::string_view nonce) {
  return realm.find(kSeparator) == std::string_view::npos &&
         nonce.find(kSeparator) == std::string_view::npos;
}

std::string Desafio::cabecera() const {
  return std::string(kScheme) + " realm=\"" + without_quotes(realm) + "\", nonce=\"" +
         without_quotes(nonce) + "\"";
}

std::optional<Desafio> Desafio::de_cabecera(std::string_view line) {
  const auto pairs = split_line(line);
  if (!pairs) return std::nullopt;
  const std::string* nonce = first_value(*pairs, "nonce");
  if (nonce == nullptr || nonce->empty() || nonce->find('"') != std::string::npos)
    return std::nullopt;
  const std::string* realm = first_value(*pairs, "realm");
  Desafio desafio{realm ? *realm : std::string(), *nonce};
  if (!separables(desafio.realm, desafio.nonce)) return std::nullopt;
  return desafio;
}

std::optional<Respuesta> Respuesta::firmar(const Keypair& keypair, std::string_view realm,
                                           std::string_view nonce) {
  if (!separables(realm, nonce)) return std::nullopt;
  return Respuesta{keypair.sign(mensaje(realm, nonce, keypair.public_key())), keypair.public_key()};
}

std::expected<void, KelmoError> Respuesta::verificar(std::string_view realm,
                                                     std::string_view nonce) const {
  if (!separables(realm, nonce)) return std::unexpected(KelmoError::InvalidSignature);
  return verify_signature(cara, mensaje(realm, nonce, cara), firma);
}

std::string Respuesta::cabecera() const {
  return std::string(kScheme) + " cara=\"" + hex(cara) + "\", sig=\"" + hex(firma) + "\"";
}

std::optional<Respuesta> Respuesta::de_cabecera(std::string_view line) {
  const auto pairs = split_line(line);
  if (!pairs) return std::nullopt;
  const auto cara = fixed_hex<32>(first_value(*pairs, "cara"));
  const auto firma = fixed_hex<64>(first_value(*pairs, "sig"));
  if (!cara || !firma) return std::nullopt;
  return Respuesta{*firma, *cara};
}

std::vector<std::pair<std::string, std::string>> parametros(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = base::texto::recortar(text.substr(start, comma - start));
    start = comma + 1;
    const size_t equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    std::string key = base::texto::minusculas_ascii(base::texto::recortar(piece.substr(0, equals)));
    std::string_view value = base::texto::recortar(piece.substr(equals + 1));
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    out.emplace_back(std::move(key), std::string(value));
  }
  return out;
}

std::string hex(base::ByteView bytes) { return base::hex::encode(bytes); }

std::optional<base::Bytes> de_hex(std::string_view text) { return base::hex::decode(text); }

}  // namespace kelmo_core::desafio
