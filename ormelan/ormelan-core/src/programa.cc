/*
 * Writes and reads a program authorisation as a magic prefix followed by its record, and hashes
 * that whole form as its seal.
 */
#include <format/campos.h>
#include <ormelan_core/programa.h>

#include <algorithm>

namespace ormelan_core::programa {

namespace compact = format::compact;

std::expected<base::Bytes, std::string> AutorizacionPrograma::serializar() const {
  compact::Writer writer;
  writer.raw(base::as_bytes(kMagia));
  compact::escribir(writer, *this);
  // Asked after the record is written, when the writer has seen its texts.
  if (!writer.textos_utf8()) return std::unexpected("autorizacion :: no serializa");
  return std::move(writer).finish();
}

std::optional<std::expected<AutorizacionPrograma, std::string>> AutorizacionPrograma::deserializar(
    base::ByteView bytes) {
  const base::ByteView magia = base::as_bytes(kMagia);
  // The size test must come first: std::equal reads as many bytes as the magic has, without
  // checking the input's end.
  if (bytes.size() < magia.size() || !std::equal(magia.begin(), magia.end(), bytes.begin()))
    return std::nullopt;
  auto cuerpo = compact::deserializar<AutorizacionPrograma>(bytes.subspan(magia.size()));
  if (!cuerpo) return std::unexpected(std::string("autorizacion :: cuerpo ilegible"));
  return *std::move(cuerpo);
}

std::expected<format::cable::Hash, std::string> AutorizacionPrograma::sello() const {
  return format::cable::hash(TRY(serializar()));
}

}  // namespace ormelan_core::programa
