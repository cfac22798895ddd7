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
  return "";
}

std::string FilaPunto::estado_dicho() const {
  if (!se_vota) return "informa, no se vota";
  if (!tiene_propuesta) return "sin propuesta todavía";
  // Widened so that the three counts cannot wrap round to zero together.
  const uint64_t contados = uint64_t{a_favor} + en_contra + abstenciones;
  if (secreta && contados == 0) return contado(sin_contar, "sobre cerrado", "sobres cerrados");
  return fmt::format("{} a favor · {} en contra · {}", a_favor, en_contra,
                     contado(abstenciones, "abstención", "abstenciones"));
}

std::string Aviso::entero() const { return orden.empty() ? texto : texto + " " + orden; }

const VotoPropio* FilaPunto::de(const std::optional<std::string>& alias) const {
  if (!alias) return nullptr;
  const auto it = std::find_if(propios.begin(), propios.end(),
                               [&](const VotoPropio& propio) { return propio.alias == *alias; });
  return it == propios.end() ? nullptr : &*it;
}

std::string FilaPunto::sobre_abierto_dicho(const VotoPropio& propio, bool otra_vez) const {
  const std::optional<uint8_t>& mi_apertura = propio.mi_apertura;
  if (!mi_apertura) return "";
  constexpr std::string_view kCuenta[] = {"cuenta a favor", "cuenta en contra",
                                          "cuenta como abstención"};
  return fmt::format("{}: {}, {}", otra_vez ? "tu sobre ya estaba abierto" : "sobre abierto",
                     titulo, kCuenta[std::min<size_t>(*mi_apertura, 2)]);
}

Modelo Modelo::vacio(std::string aviso) {
  Modelo modelo;
  modelo.aviso = std::move(aviso);
  modelo.vista = Vista::Asamblea;
  modelo.abriendo = true;
  return modelo;
}

namespace {

bool yo_con(const Modelo& modelo, bool FilaMiembro::*campo) {
  if (!modelo.yo) return false;
  return std::any_of(modelo.miembros.begin(), modelo.miembros.end(), [&](const FilaMiembro& fila) {
    return fila.alias == *modelo.yo && fila.*campo;
  });
}

}  // namespace

bool Modelo::yo_presente() const { return yo_con(*this, &FilaMiembro::presente); }
bool Modelo::yo_firme_acta() const { return yo_con(*this, &FilaMiembro::firmo); }

bool Modelo::yo_actua() const {
  return yo && !padron_danado &&
         std::find(alias_locales.begin(), alias_locales.end(), *yo) != alias_locales.end();
}

uint64_t ahora() {
  const auto desde_1970 = std::chrono::system_clock::now().time_since_epoch();
  const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(desde_1970).count();
  return segundos < 0 ? 0 : static_cast<uint64_t>(segundos);
}

std::string fecha(uint64_t segundos) {
  // Every u64 count of seconds is a date.
  const base::fecha::Civil c =
      base::fecha::civil_desde_dias(static_cast<int64_t>(segundos / 86400));
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", c.anio, c.mes, c.dia,
                     segundos % 86400 / 3600, segundos % 3600 / 60);
}

std::string duracion(uint64_t segundos) {
  if (segundos < 3600) return fmt::format("{} min", segundos / 60);
  if (segundos < 86400) return fmt::format("{} h", segundos / 3600);
  return fmt::format("{} {} h", contado(segundos / 86400, "día", "días"), segundos % 86400 / 3600);
}

std::string contado(uint64_t n, std::string_view uno, std::string_view varios) {
  return fmt::format("{} {}", n, n == 1 ? uno : varios);
}

}  // namespace ormelan_app::modelo
