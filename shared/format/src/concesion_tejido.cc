#include <format/campos.h>
#include <format/concesion_tejido.h>

#include <utility>

namespace format::concesion_tejido {

namespace {

constexpr ErrorConcesionTejido kCodificacion{ErrorConcesionTejido::Variante::Codificacion};

bool termina_en_punto_asterisco(std::string_view patron) {
  return patron.size() >= 2 && patron.ends_with(".*");
}

}  // namespace

Result<cable::Hash> CuerpoConcesion::id() const {
  // A pattern that is not UTF-8 would be written but could never be read back.
  return cable::hash(TRY_OR(compact::serializar_utf8(*this), kCodificacion));
}

Result<void> CuerpoConcesion::validar() const {
  if (version != kVersion)
    return std::unexpected(ErrorConcesionTejido::version_desconocida(version));
  if (desde >= hasta)
    return std::unexpected(ErrorConcesionTejido{ErrorConcesionTejido::Variante::VentanaVacia});
  if (!patron_bien_formado(patron))
    return std::unexpected(ErrorConcesionTejido{ErrorConcesionTejido::Variante::PatronInvalido});
  return {};
}

bool CuerpoConcesion::permite(const base::ByteArray<32>& parte, std::string_view recurso,
                              uint64_t momento) const {
  return parte == sujeto && desde <= momento && momento < hasta && patron_cubre(patron, recurso);
}

Result<base::Bytes> ConcesionTejido::serializar() const {
  return TRY_OR(compact::serializar_utf8(*this), kCodificacion);
}

Result<ConcesionTejido> ConcesionTejido::deserializar(base::ByteView bytes) {
  ConcesionTejido out = TRY_OR(compact::deserializar<ConcesionTejido>(bytes), kCodificacion);
  TRY(out.cuerpo.validar());
  return out;
}

bool patron_cubre(std::string_view patron, std::string_view recurso) {
  if (patron == "*") return true;
  if (termina_en_punto_asterisco(patron)) {
    const std::string_view prefijo = patron.substr(0, patron.size() - 2);
    const size_t k = prefijo.size();
    return recurso.size() >= k + 2 && recurso[k] == '.' && recurso.starts_with(prefijo);
  }
  return patron == recurso;
}

bool patron_bien_formado(std::string_view patron) {
  if (patron.empty()) return false;
  if (patron == "*") return true;
  if (termina_en_punto_asterisco(patron)) {
    const std::string_view prefijo = patron.substr(0, patron.size() - 2);
    return !prefijo.empty() && prefijo.find_first_of(".*") == std::string_view::npos;
  }
  if (patron.find('*') != std::string_view::npos) return false;
  // Only the first dot is examined: it must have a byte on each side.
  const size_t punto = patron.find('.');
  return punto != std::string_view::npos && punto != 0 && punto != patron.size() - 1;
}

}  // namespace format::concesion_tejido
