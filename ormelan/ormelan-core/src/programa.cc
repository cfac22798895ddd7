#include <format/compact.h>
#include <ormelan_core/programa.h>

#include <algorithm>

namespace ormelan_core::programa {

namespace compact = format::compact;

std::expected<base::Bytes, std::string> AutorizacionPrograma::serializar() const {
  if (!compact::is_utf8(descripcion)) return std::unexpected("autorizacion :: no serializa");
  compact::Writer writer;
  writer.raw(base::as_bytes(kMagia));
  writer.raw(programa);
  writer.u32(permisos);
  writer.text(descripcion);
  return std::move(writer).finish();
}

std::optional<std::expected<AutorizacionPrograma, std::string>> AutorizacionPrograma::decode(
    base::ByteView bytes) {
  const base::ByteView magia = base::as_bytes(kMagia);
  if (bytes.size() < magia.size() || !std::equal(magia.begin(), magia.end(), bytes.begin()))
    return std::nullopt;
  compact::Reader reader(bytes.subspan(magia.size()));
  auto cuerpo = [&]() -> compact::Result<AutorizacionPrograma> {
    AutorizacionPrograma autorizacion;
    autorizacion.programa = TRY(reader.raw<32>());
    autorizacion.permisos = TRY(reader.u32());
    autorizacion.descripcion = TRY(reader.text());
    return autorizacion;
  }();
  if (!cuerpo) return std::unexpected(std::string("autorizacion :: cuerpo ilegible"));
  return *std::move(cuerpo);
}

std::expected<format::cable::Hash, std::string> AutorizacionPrograma::sello() const {
  return format::cable::hash(TRY(serializar()));
}

}  // namespace ormelan_core::programa
