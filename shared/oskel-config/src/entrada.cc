#include "oskel_config/entrada.h"

#include <base/texto.h>

#include "decode.h"

namespace oskel_config {
namespace {

bool is_natural(std::string_view text) { return base::texto::recortar(text) == "natural"; }

const std::array<detail::Field<EntradaConfig>, 2> kEntradaFields{
    OSKEL_FIELD(EntradaConfig, rueda_raton),
    OSKEL_FIELD(EntradaConfig, rueda_touchpad),
};
const std::array<detail::Field<CuotaSettings>, 2> kCuotaFields{
    OSKEL_FIELD(CuotaSettings, certificador_bin),
    OSKEL_FIELD(CuotaSettings, historias),
};
const std::array<detail::Field<RundelSettings>, 2> kRundelFields{
    OSKEL_FIELD(RundelSettings, reactiva),
    OSKEL_FIELD(RundelSettings, titila_idle),
};

}  // namespace

bool EntradaConfig::raton_natural() const { return is_natural(rueda_raton); }
bool EntradaConfig::touchpad_natural() const { return is_natural(rueda_touchpad); }

Json EntradaConfig::to_json() const {
  return Json{{"rueda_raton", rueda_raton}, {"rueda_touchpad", rueda_touchpad}};
}
JsonResult<EntradaConfig> EntradaConfig::from_json(const Json& value) {
  return detail::read_record(value, "struct EntradaConfig", kEntradaFields, EntradaConfig{});
}
JsonResult<EntradaConfig> EntradaConfig::from_json_text(std::string_view text) {
  return detail::read_record_text<EntradaConfig>(text);
}

Json CuotaSettings::to_json() const {
  return Json{{"certificador_bin", certificador_bin}, {"historias", historias}};
}
JsonResult<CuotaSettings> CuotaSettings::from_json(const Json& value) {
  return detail::read_record(value, "struct CuotaSettings", kCuotaFields, CuotaSettings{});
}
JsonResult<CuotaSettings> CuotaSettings::from_json_text(std::string_view text) {
  return detail::read_record_text<CuotaSettings>(text);
}

Json RundelSettings::to_json() const {
  return Json{{"reactiva", reactiva}, {"titila_idle", titila_idle}};
}
JsonResult<RundelSettings> RundelSettings::from_json(const Json& value) {
  return detail::read_record(value, "struct RundelSettings", kRundelFields, RundelSettings{});
}
JsonResult<RundelSettings> RundelSettings::from_json_text(std::string_view text) {
  return detail::read_record_text<RundelSettings>(text);
}

}  // namespace oskel_config
