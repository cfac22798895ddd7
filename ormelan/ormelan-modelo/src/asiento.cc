// The end of an entry into the book that was cut short after the book was written: its witness
// head and its body, which the entry writes after the book, put where the entry would have put
// them.
#include <crypto/verifier.h>
#include <ormelan_core/acta.h>
#include <ormelan_libro/libro.h>
#include <ormelan_libro/verificacion.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/rastro.h>
#include <ormelan_modelo/testigo.h>

#include <algorithm>
#include <variant>

namespace ormelan_app::modelo {

namespace {

namespace tipos = marlit_core::tipos;
using ormelan_store::Almacen;

// The minutes a prepared body holds, when its bytes are exactly their encoding, as an entry
// prepares them.
std::optional<ormelan_core::ActaAsamblea> minutas_de(base::ByteView bytes) {
  auto acta = ormelan_core::ActaAsamblea::deserializar(bytes);
  if (!acta) return std::nullopt;
  const auto de_nuevo = ormelan_libro::cuerpo_para_cas(*acta);
  if (!de_nuevo || !std::equal(de_nuevo->begin(), de_nuevo->end(), bytes.begin(), bytes.end()))
    return std::nullopt;
  return *std::move(acta);
}

// The act the book's last entry carries, if it is one.
std::optional<tipos::Acto> ultimo_acto(const marlit_core::Registro& libro) {
  if (libro.log.entradas.empty()) return std::nullopt;
  auto carga = tipos::Carga::deserializar(libro.log.entradas.back().carga);
  if (!carga) return std::nullopt;
  auto* asentado = std::get_if<tipos::ActoAsentado>(&carga->valor);
  if (!asentado) return std::nullopt;
  return std::move(asentado->acto);
}

// The prepared body whose minutes the act enters, under this community's constitution, as the
// entry that wrote the act prepared it: of several bodies of the same minutes (signed apart by
// entries cut short before their book), the one the minutes' file holds.
std::optional<format::cable::Hash> cuerpo_del_acto(const Almacen& almacen, const tipos::Acto& acto,
                                                   const kelmo_ayllu::Constitucion& constitucion) {
  std::vector<std::pair<format::cable::Hash, ormelan_core::ActaAsamblea>> suyos;
  for (const format::cable::Hash& hash : almacen.cas_preparados()) {
    const auto bytes = almacen.cas_leer_preparado(hash);
    if (!bytes) continue;
    auto acta = minutas_de(*bytes);
    if (!acta || ormelan_libro::sello_asentado(*acta) != acto.contenido ||
        acto.referencias != std::vector<format::cable::Hash>{acta->cuerpo.convocatoria} ||
        !acta->verificar(constitucion, {}))
      continue;
    suyos.emplace_back(hash, *std::move(acta));
  }
  if (suyos.size() == 1) return suyos.front().first;
  for (const auto& [hash, acta] : suyos)
    if (const auto archivo = almacen.acta(acta.cuerpo.convocatoria))
      if (const auto bytes = ormelan_libro::cuerpo_para_cas(*archivo);
          bytes && format::cable::hash(*bytes) == hash)
        return hash;
  return std::nullopt;
}

}  // namespace

void terminar_asiento(const Almacen& almacen) {
  // Most starts find nothing prepared, and take no lock.
  if (almacen.cas_preparados().empty()) return;
  const auto cerrojo = almacen.bloquear();
  if (!cerrojo) return;
  const auto constitucion = almacen.constitucion();
  auto estado = almacen.estado_libro();
  if (!constitucion || !estado) return;
  marlit_core::Registro& libro = estado->registro;
  const auto acto = ultimo_acto(libro);
  if (!acto) return;
  const auto hash = cuerpo_del_acto(almacen, *acto, constitucion->constitucion);
  if (!hash) return;
  // Nothing is written for a book that does not stand whole: one whose replay breaks, that
  // forked, or that lacks what the folder shows was entered.
  auto testigos = leer_testigo(almacen);
  if (!testigos) return;
  crypto::Verifier verificador;
  const auto cadena =
      ormelan_libro::verificar_cadena(libro, *testigos, verificador, rastro_de(almacen));
  if (!cadena.resumen || cadena.contraste.bifurcacion || cadena.contraste.corto()) return;
  // The head over the whole book, which the entry anchored and did not keep, or kept before
  // it was cut short.
  const uint64_t entradas = libro.log.entradas.size();
  const auto llave = libro.par.public_key();
  const bool visto = std::any_of(testigos->begin(), testigos->end(), [&](const tipos::Cabeza& c) {
    return c.libro == libro.libro && c.llave == llave && c.tamano >= entradas;
  });
  if (!visto) {
    testigos->push_back(libro.anclar(acto->momento));
    if (!guardar_testigo(almacen, *testigos)) return;
  }
  (void)almacen.cas_poner(*hash);
}

}  // namespace ormelan_app::modelo
