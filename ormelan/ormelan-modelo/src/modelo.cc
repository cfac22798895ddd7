/*
 * Answers what the window asks of a model and words it in Spanish. The accessors start from
 * `lo_leido()`, step down to the community, the assembly, the minutes or the book, and give null
 * when that part is not there. The list getters turn that null into an empty list, so callers can
 * walk it unchecked. The free functions at the end word dates, counts and lists for these methods
 * and for the refusals.
 */
#include <base/fecha.h>
#include <fmt/format.h>
#include <ormelan_modelo/modelo.h>

#include <algorithm>
#include <chrono>

namespace ormelan_app::modelo {

std::string_view titulo(Vista vista) {
  switch (vista) {
    case Vista::Ayllu:
      return "El ayllu";
    case Vista::Convocatoria:
      return "La convocatoria";
    case Vista::Asamblea:
      return "La asamblea";
    case Vista::Acta:
      return "El acta";
    case Vista::Libro:
      return "El libro";
  }
  // Reached only by a value that no case names. With no `default`, the compiler can warn when a
  // new view lacks a title.
  return "";
}

std::string FilaPunto::estado_dicho() const {
  if (!se_vota) return std::string(kSoloInforma);
  if (!tiene_propuesta) return "sin propuesta todavía";
  // Widened so that the three counts cannot wrap round to zero together.
  const uint64_t contados = uint64_t{a_favor} + en_contra + abstenciones;
  // While no vote of a secret ballot is counted, the row tells how many envelopes are closed, such
  // as "3 sobres cerrados". From the first counted vote on it gives the tallies.
  if (secreta && contados == 0) return contado(sin_contar, "sobre cerrado", "sobres cerrados");
  return cuentas_dichas(a_favor, en_contra, abstenciones);
}

std::string Aviso::detalle() const { return orden.empty() ? texto : texto + " " + orden; }

// An empty part adds no stray space.
std::string Aviso::entero() const { return breve.empty() ? detalle() : breve + " " + detalle(); }

// The pointer goes into `propios`, so it is good only while that list is unchanged.
const VotoPropio* FilaPunto::de(const std::optional<std::string>& alias) const {
  if (!alias) return nullptr;
  const auto it = std::find_if(propios.begin(), propios.end(),
                               [&](const VotoPropio& propio) { return propio.alias == *alias; });
  return it == propios.end() ? nullptr : &*it;
}

std::string FilaPunto::sobre_abierto_dicho(const VotoPropio& propio, bool otra_vez) const {
  const std::optional<uint8_t>& mi_apertura = propio.mi_apertura;
  // Without an opening there is nothing to say, and the optional must not be read below.
  if (!mi_apertura) return "";
  return fmt::format("{}: {}, cuenta {}", otra_vez ? "tu sobre ya estaba abierto" : "sobre abierto",
                     titulo, como_cuenta(*mi_apertura));
}

Modelo Modelo::vacio(std::string aviso) {
  Modelo modelo;
  modelo.leido = Abriendo{std::move(aviso)};
  return modelo;
}

namespace {

// The notice of a folder without a constitution, and the command that constitutes one.
constexpr std::string_view kSinAyllu = "todavía no hay ayllu:";
constexpr std::string_view kConstituir = "ormelan constituir --umbral M <alias…>";

template <typename T>
const T& o_vacio(const T* valor) {
  // One empty value for each type, alive until the program ends. The getters return references,
  // and a reference to a local or temporary would dangle.
  static const T vacio{};
  return valor ? *valor : vacio;
}

}  // namespace

const Comunidad* Modelo::ayllu() const {
  const Leido* l = lo_leido();
  return l ? l->ayllu.leido() : nullptr;
}
const EnCurso* Modelo::asamblea() const {
  const Leido* l = lo_leido();
  return l ? l->asamblea.leido() : nullptr;
}
const Minutas* Modelo::acta() const {
  const Leido* l = lo_leido();
  return l ? l->acta.leido() : nullptr;
}
const Libro* Modelo::libro() const {
  const Leido* l = lo_leido();
  // The variant holds one state at a time, so at most one of `libro`, `libro_danado` and
  // `libro_por_verificar` answers.
  return l ? std::get_if<Libro>(&l->libro) : nullptr;
}

const Aviso* Modelo::constitucion_danada() const {
  const Leido* l = lo_leido();
  return l ? l->ayllu.danado() : nullptr;
}
const Aviso* Modelo::padron_danado() const {
  const Comunidad* c = ayllu();
  return c && c->padron_danado ? &*c->padron_danado : nullptr;
}
const Aviso* Modelo::asamblea_danada() const {
  const Leido* l = lo_leido();
  return l ? l->asamblea.danado() : nullptr;
}
const Aviso* Modelo::acta_danada() const {
  const Leido* l = lo_leido();
  return l ? l->acta.danado() : nullptr;
}
bool Modelo::libro_incompleto() const {
  const Rotura* r = rotura();
  return libro_perdido() || (r && r->quiebre == Quiebre::Corto);
}

const Aviso* Modelo::libro_danado() const {
  const Leido* l = lo_leido();
  return l ? std::get_if<Aviso>(&l->libro) : nullptr;
}
bool Modelo::libro_ajeno() const {
  const Rotura* r = rotura();
  // The flag stands on the reading itself, so it answers even when there is no `Libro` to carry a
  // break.
  return (lo_leido() && lo_leido()->libro_ajeno) || (r && r->quiebre == Quiebre::TestigoAjeno);
}

const Aviso* Modelo::testigo_danado() const {
  const Libro* b = libro();
  return b && b->testigo_danado ? &*b->testigo_danado : nullptr;
}
const Rotura* Modelo::rotura() const {
  const Libro* b = libro();
  return b && b->rotura ? &*b->rotura : nullptr;
}

std::string Modelo::libro_rojo() const {
  const Rotura* r = rotura();
  return r ? r->detalle : "";
}

std::optional<uint64_t> Modelo::acta_elegida() const {
  // The window's choice wins and is not checked against the rows. Otherwise the last row is taken:
  // with entries 1, 2 and 3, entry 3.
  if (ventana.acta_elegida) return ventana.acta_elegida;
  if (actas().empty()) return std::nullopt;
  return actas().back().numero;
}

bool Modelo::libro_por_verificar() const {
  const Leido* l = lo_leido();
  return l && std::holds_alternative<PorVerificar>(l->libro);
}

const std::vector<std::string>& Modelo::alias_locales() const {
  const Leido* l = lo_leido();
  return l ? l->alias_locales : o_vacio<std::vector<std::string>>(nullptr);
}
const std::vector<Aviso>& Modelo::semillas_danadas() const {
  const Leido* l = lo_leido();
  return l ? l->semillas_danadas : o_vacio<std::vector<Aviso>>(nullptr);
}
const std::vector<Aviso>& Modelo::semillas_abiertas() const {
  const Leido* l = lo_leido();
  return l ? l->semillas_abiertas : o_vacio<std::vector<Aviso>>(nullptr);
}
const std::vector<FilaMiembro>& Modelo::miembros() const {
  const Comunidad* c = ayllu();
  return c ? c->miembros : o_vacio<std::vector<FilaMiembro>>(nullptr);
}
const std::vector<FilaPunto>& Modelo::puntos() const {
  const EnCurso* a = asamblea();
  return a ? a->puntos : o_vacio<std::vector<FilaPunto>>(nullptr);
}
const std::vector<FilaResultado>& Modelo::resultados() const {
  const Minutas* a = acta();
  return a ? a->resultados : o_vacio<std::vector<FilaResultado>>(nullptr);
}
const std::vector<FilaActa>& Modelo::actas() const {
  const Libro* b = libro();
  return b ? b->actas : o_vacio<std::vector<FilaActa>>(nullptr);
}

std::string Modelo::aviso() const {
  // Must come first: while the model is opening there is no reading, and `lo_leido()` is
  // dereferenced unchecked below.
  if (const auto* abriendo = std::get_if<Abriendo>(&leido)) return abriendo->aviso;
  if (ventana.aviso_sin_tomar) return *ventana.aviso_sin_tomar;
  if (ventana.aviso_de_accion) return *ventana.aviso_de_accion;
  if (lo_leido()->ayllu.falta()) return std::string(kSinAyllu);
  return "";
}

std::string Modelo::aviso_orden() const {
  // The command goes only with the missing-constitution notice, so these tests mirror the order in
  // `aviso()`; a notice added there needs its test here. The short circuit also keeps `lo_leido()`
  // from being dereferenced while opening.
  if (abriendo() || ventana.aviso_sin_tomar || ventana.aviso_de_accion ||
      !lo_leido()->ayllu.falta())
    return "";
  return std::string(kConstituir);
}

namespace {

// False when nobody is chosen, when the roll has no row for that alias, or when the community did
// not read, since `miembros()` is then empty.
bool yo_con(const Modelo& modelo, bool FilaMiembro::*campo) {
  if (!modelo.yo()) return false;
  const auto& miembros = modelo.miembros();
  return std::any_of(miembros.begin(), miembros.end(), [&](const FilaMiembro& fila) {
    return fila.alias == *modelo.yo() && fila.*campo;
  });
}

}  // namespace

bool Modelo::yo_presente() const { return yo_con(*this, &FilaMiembro::presente); }
bool Modelo::yo_firme_acta() const { return yo_con(*this, &FilaMiembro::firmo); }

// To act, a member must be chosen, the roll undamaged and the alias among the local ones. `yo()`
// is tested first because the search dereferences it.
bool Modelo::yo_actua() const {
  const auto& locales = alias_locales();
  return yo() && !padron_danado() &&
         std::find(locales.begin(), locales.end(), *yo()) != locales.end();
}

uint64_t ahora() {
  const auto desde_1970 = std::chrono::system_clock::now().time_since_epoch();
  const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(desde_1970).count();
  // A clock set before 1970 gives 0; the cast alone would wrap it to a huge date.
  return segundos < 0 ? 0 : static_cast<uint64_t>(segundos);
}

std::string fecha(uint64_t segundos) {
  // Every u64 count of seconds is a date.
  const base::fecha::Civil c =
      base::fecha::civil_desde_dias(static_cast<int64_t>(segundos / 86400));
  // 90061 seconds is day 1 and 3661 seconds, so "1970-01-02 01:01 UTC".
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", c.anio, c.mes, c.dia,
                     segundos % 86400 / 3600, segundos % 3600 / 60);
}

std::string fecha_exacta(uint64_t segundos) {
  std::string dia = fecha(segundos);
  // Before the " UTC" that ends the minute's text.
  dia.insert(dia.size() - 4, fmt::format(":{:02}", segundos % 60));
  return dia;
}

// The text has no subject, so it fits after words that name the minutes. Entry 7 in a book broken
// at 5 is said not to verify since entry 5.
std::string acta_en_libro_roto(uint64_t entrada, uint64_t rota) {
  if (entrada == rota)
    return fmt::format(
        "está en la entrada nº {} del libro, la que rompe su cadena: el libro no verifica desde "
        "ella",
        entrada);
  return fmt::format("está en la entrada nº {} del libro, que no verifica desde la entrada nº {}",
                     entrada, rota);
}

// Rounds down: 59 seconds is "0 min", 7199 is "1 h" and 90000 is "1 día 1 h".
std::string duracion(uint64_t segundos) {
  if (segundos < 3600) return fmt::format("{} min", segundos / 60);
  if (segundos < 86400) return fmt::format("{} h", segundos / 3600);
  return fmt::format("{} {} h", contado(segundos / 86400, "día", "días"), segundos % 86400 / 3600);
}

std::string contado(uint64_t n, std::string_view uno, std::string_view varios) {
  // Only 1 takes the singular; zero reads "0 firmas".
  return fmt::format("{} {}", n, n == 1 ? uno : varios);
}

std::string enumeracion(std::span<const std::string> nombres) {
  std::string out;
  for (size_t i = 0; i < nombres.size(); ++i) {
    // The last name is joined with "y" and the others with commas, as in "a, b y c". One name
    // stands alone and no names give an empty text.
    if (i > 0) out += i + 1 == nombres.size() ? " y " : ", ";
    out += nombres[i];
  }
  return out;
}

std::string cuentas_dichas(uint64_t a_favor, uint64_t en_contra, uint64_t abstenciones) {
  return fmt::format("{} a favor · {} en contra · {}", a_favor, en_contra,
                     contado(abstenciones, "abstención", "abstenciones"));
}

std::string_view como_cuenta(uint64_t sentido) {
  constexpr std::string_view kCuenta[] = {"a favor", "en contra", "como abstención"};
  // Anything above 2 reads as an abstention instead of running past the array. `Rechazo::display`
  // relies on this, as it passes `valor` here for every motive, even when it holds a date.
  return kCuenta[std::min<uint64_t>(sentido, 2)];
}

}  // namespace ormelan_app::modelo
