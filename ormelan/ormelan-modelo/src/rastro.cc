#include <format/campos.h>
#include <format/compact.h>
#include <ormelan_core/acta.h>
#include <ormelan_libro/libro.h>
#include <ormelan_modelo/avisos.h>
#include <ormelan_modelo/rastro.h>
#include <ormelan_modelo/testigo.h>

#include <algorithm>
#include <functional>
#include <span>
#include <tuple>

namespace ormelan_app::modelo {

namespace {

namespace tipos = marlit_core::tipos;
using Guardada = ormelan_libro::Rastro::Guardada;

// Far more heads than any community's book gathers; a larger file set aside is not read.
constexpr size_t kLimiteApartado = 64 << 20;

using Extraviada = ormelan_libro::Rastro::Extraviada;

// The signed minutes a content-store file holds: bytes that are exactly the encoding of signed
// minutes, as an entry stores them. A proposal's text never is.
std::optional<CuerpoVisto> cuerpo_de(const format::cable::Hash& nombre, base::ByteView bytes) {
  auto acta = ormelan_core::ActaAsamblea::deserializar(bytes);
  if (!acta) return std::nullopt;
  const auto de_nuevo = acta->serializar();
  if (!de_nuevo || !std::equal(de_nuevo->begin(), de_nuevo->end(), bytes.begin(), bytes.end()))
    return std::nullopt;
  return CuerpoVisto{.guardada = {.sello = ormelan_libro::sello_asentado(*acta),
                                  .asamblea = acta->cuerpo.convocatoria,
                                  .cuerpo = nombre},
                     .constitucion = acta->cuerpo.constitucion,
                     .asistentes = std::move(acta->cuerpo.asistentes)};
}

// The folder's constitution, by its seal and members.
struct Propia {
  format::cable::Hash sello{};
  std::span<const kelmo_core::IdentityId> miembros;
};

// Minutes closed under another constitution than the folder's, with none of its members
// present, are another community's: no entry of this book stored them. Under an earlier version
// of the folder's constitution, its members attended.
void contar(ormelan_libro::Rastro& rastro, const CuerpoVisto& cuerpo,
            const std::optional<Propia>& propia) {
  const auto suyo = [&](const kelmo_core::IdentityId& id) {
    return std::find(propia->miembros.begin(), propia->miembros.end(), id) !=
           propia->miembros.end();
  };
  if (propia && cuerpo.constitucion != propia->sello &&
      std::none_of(cuerpo.asistentes.begin(), cuerpo.asistentes.end(), suyo))
    rastro.extraviadas.push_back({.cuerpo = cuerpo.guardada.cuerpo,
                                  .asamblea = cuerpo.guardada.asamblea,
                                  .por = Extraviada::Por::OtroAyllu});
  else
    rastro.guardadas.push_back(cuerpo.guardada);
}

// Why minutes kept as entered could not have been entered: an entry takes only minutes of an
// assembly the folder called, and, under this community's constitution, whose members' valid
// signatures reach the threshold. A body that no longer reads says nothing against it.
// Each file's signatures are checked once, in `firmas`.
std::function<std::optional<Extraviada::Por>(const Guardada&)> juez(
    const ormelan_store::Almacen& almacen, std::optional<kelmo_ayllu::Constitucion> constitucion,
    std::shared_ptr<FirmasJuzgadas> firmas) {
  if (!constitucion) return {};
  return [almacen, constitucion = std::move(*constitucion),
          firmas = std::move(firmas)](const Guardada& guardada) -> std::optional<Extraviada::Por> {
    std::optional<bool> firmada;
    {
      const std::lock_guard lock(firmas->mutex);
      if (const auto vista = firmas->por_cuerpo.find(guardada.cuerpo);
          vista != firmas->por_cuerpo.end())
        firmada = vista->second;
    }
    if (!firmada) {
      const auto bytes = almacen.cas_leer(guardada.cuerpo);
      if (!bytes) return std::nullopt;
      const auto acta = ormelan_core::ActaAsamblea::deserializar(*bytes);
      if (!acta) return std::nullopt;
      // Minutes closed under another version of the constitution are not judged by this one's
      // roll; they still must be of an assembly the folder called.
      firmada = acta->cuerpo.constitucion != firmas->constitucion ||
                acta->verificar(constitucion, {}).has_value();
      const std::lock_guard lock(firmas->mutex);
      firmas->por_cuerpo.emplace(guardada.cuerpo, *firmada);
    }
    if (!*firmada) return Extraviada::Por::SinFirmas;
    if (!almacen.hay_asamblea(guardada.asamblea) &&
        !almacen.hay_acta(guardada.asamblea).value_or(true))
      return Extraviada::Por::OtraAsamblea;
    return std::nullopt;
  };
}

}  // namespace

std::vector<tipos::Cabeza> cabezas_legibles(base::ByteView bytes) {
  std::vector<tipos::Cabeza> cabezas;
  format::compact::Reader lector(bytes);
  const auto cuantas = lector.u64();
  if (!cuantas) return cabezas;
  for (uint64_t i = 0; i < *cuantas; ++i) {
    auto cabeza = format::compact::leer<tipos::Cabeza>(lector);
    if (!cabeza) break;
    cabezas.push_back(*std::move(cabeza));
  }
  return cabezas;
}

ormelan_libro::Rastro rastro_de(const ormelan_store::Almacen& almacen, CuerposVistos* vistos) {
  ormelan_libro::Rastro rastro;
  const auto apartados = almacen.testigos_apartados(kLimiteApartado);
  rastro.archivos_apartados = apartados.size();
  for (const ormelan_store::Leido& leido : apartados) {
    auto cabezas = cabezas_legibles(leido.bytes);
    rastro.apartadas.insert(rastro.apartadas.end(), std::make_move_iterator(cabezas.begin()),
                            std::make_move_iterator(cabezas.end()));
  }
  auto acta = almacen.constitucion();
  const std::optional<format::cable::Hash> sello =
      acta ? std::optional(acta->constitucion.sello()) : std::nullopt;
  const std::vector<kelmo_core::IdentityId> miembros =
      acta ? acta->constitucion.miembros : std::vector<kelmo_core::IdentityId>{};
  const std::optional<Propia> propia =
      sello ? std::optional(Propia{.sello = *sello, .miembros = miembros}) : std::nullopt;
  // The signatures checked before stand while the constitution is the same.
  std::shared_ptr<FirmasJuzgadas> firmas;
  if (sello) {
    firmas = vistos && vistos->firmas && vistos->firmas->constitucion == *sello
                 ? vistos->firmas
                 : std::make_shared<FirmasJuzgadas>(*sello);
    if (vistos) vistos->firmas = firmas;
  }
  rastro.por_que_no =
      juez(almacen, acta ? std::optional(std::move(acta->constitucion)) : std::nullopt, firmas);
  std::error_code e;
  const auto cambio = std::filesystem::last_write_time(almacen.ruta_cas(), e);
  if (vistos && !e && vistos->cambio == cambio) {
    for (const auto& [_, cuerpo] : vistos->cuerpos)
      if (cuerpo) contar(rastro, *cuerpo, propia);
    return rastro;
  }
  auto nombres = almacen.cas_listar();
  std::sort(nombres.begin(), nombres.end());
  CuerposVistos ahora;
  if (!e) ahora.cambio = cambio;
  ahora.firmas = std::move(firmas);
  ahora.cuerpos.reserve(nombres.size());
  for (const format::cable::Hash& nombre : nombres) {
    std::optional<CuerpoVisto> cuerpo;
    const auto visto =
        vistos ? std::lower_bound(vistos->cuerpos.begin(), vistos->cuerpos.end(), nombre,
                                  [](const auto& par, const auto& n) { return par.first < n; })
               : decltype(vistos->cuerpos.begin()){};
    if (vistos && visto != vistos->cuerpos.end() && visto->first == nombre) {
      // What was judged moves into what stands now.
      cuerpo = std::move(visto->second);
    } else if (const auto bytes = almacen.cas_leer(nombre)) {
      cuerpo = cuerpo_de(nombre, *bytes);
    } else {
      // Read again next time: a file that does not read now may read then.
      ahora.cambio.reset();
      continue;
    }
    if (cuerpo) contar(rastro, *cuerpo, propia);
    ahora.cuerpos.emplace_back(nombre, std::move(cuerpo));
  }
  if (vistos) *vistos = std::move(ahora);
  return rastro;
}

ormelan_libro::Rastro rastro_de(const ormelan_store::Almacen& almacen) {
  return rastro_de(almacen, nullptr);
}

bool hubo_libro(const ormelan_store::Almacen& almacen, std::span<const tipos::Cabeza> cabezas,
                const ormelan_libro::Rastro& rastro) {
  // Only an entry writes the witness file: one there, readable or not, was an entry's.
  return almacen.hay_testigo() || rastro.archivos_apartados > 0 ||
         std::any_of(rastro.guardadas.begin(), rastro.guardadas.end(),
                     [&](const Guardada& g) { return !rastro.extraviada(g); }) ||
         ormelan_libro::alcance_guardado(cabezas, rastro).has_value();
}

std::optional<LibroIncompleto> libro_incompleto(const ormelan_store::Almacen& almacen,
                                                const ormelan_libro::Rastro& rastro) {
  const auto leidas = cabezas(almacen);
  const auto libro = almacen.libro();
  if (!libro) {
    if (libro.error().falta != ormelan_store::Falta::Ausente ||
        !hubo_libro(almacen, leidas, rastro))
      return std::nullopt;
    std::vector<format::cable::Hash> asentadas;
    for (const auto& g : asentadas_de(rastro)) asentadas.push_back(g.asamblea);
    std::sort(asentadas.begin(), asentadas.end());
    asentadas.erase(std::unique(asentadas.begin(), asentadas.end()), asentadas.end());
    return LibroIncompleto{
        true, avisos::libro_perdido(libro.error(), ormelan_libro::alcance_guardado(leidas, rastro),
                                    asentadas)
                  .entero()};
  }
  const auto contraste = ormelan_libro::contrastar_libro(*libro, leidas, rastro);
  if (contraste.bifurcacion || !contraste.corto()) return std::nullopt;
  return LibroIncompleto{false, avisos::libro_corto(contraste).entero()};
}

bool guardada_como_asentada(const ormelan_libro::Rastro& rastro, const format::cable::Hash& sello) {
  return std::any_of(rastro.guardadas.begin(), rastro.guardadas.end(),
                     [&](const auto& g) { return g.sello == sello && !rastro.extraviada(g); });
}

std::vector<Guardada> asentadas_de(const ormelan_libro::Rastro& rastro) {
  std::vector<Guardada> asentadas;
  for (const Guardada& g : rastro.guardadas)
    if (!rastro.extraviada(g)) asentadas.push_back(g);
  return asentadas;
}

std::vector<Extraviada> extraviadas_de(const ormelan_libro::Rastro& rastro,
                                       const ormelan_libro::Contraste* contraste) {
  std::vector<Extraviada> fuera = rastro.extraviadas;
  if (contraste) {
    fuera.insert(fuera.end(), contraste->extraviadas.begin(), contraste->extraviadas.end());
  } else {
    for (const Guardada& g : rastro.guardadas)
      if (auto extraviada = rastro.extraviada(g)) fuera.push_back(*extraviada);
  }
  std::sort(fuera.begin(), fuera.end(), [](const Extraviada& a, const Extraviada& b) {
    return std::tie(a.por, a.cuerpo) < std::tie(b.por, b.cuerpo);
  });
  return fuera;
}

}  // namespace ormelan_app::modelo
