#include "oskel_config/voz.h"

#include <base/texto.h>

#include "decode.h"

namespace oskel_config {
namespace {

const std::array<detail::Field<SemanticSettings>, 3> kSemanticFields{
    OSKEL_FIELD(SemanticSettings, enabled),
    OSKEL_FIELD(SemanticSettings, socket),
    OSKEL_FIELD(SemanticSettings, dim),
};
const std::array<detail::Field<VozSettings>, 5> kVozFields{
    OSKEL_FIELD(VozSettings, stt),          OSKEL_FIELD(VozSettings, tts),
    OSKEL_FIELD(VozSettings, llamado),      OSKEL_FIELD(VozSettings, wake),
    OSKEL_FIELD(VozSettings, manos_libres),
};

}  // namespace

Json SemanticSettings::to_json() const {
  return Json{{"enabled", enabled}, {"socket", socket}, {"dim", dim}};
}
JsonResult<SemanticSettings> SemanticSettings::from_json(const Json& value) {
  return detail::read_record(value, "struct SemanticSettings", kSemanticFields, SemanticSettings{});
}
JsonResult<SemanticSettings> SemanticSettings::from_json_text(std::string_view text) {
  return detail::read_record_text<SemanticSettings>(text);
}

std::string_view VozSettings::effective_llamado() const {
  std::string_view word = base::texto::recortar(llamado);
  return word.empty() ? std::string_view("pravon") : word;
}

Json VozSettings::to_json() const {
  return Json{{"stt", stt},
              {"tts", tts},
              {"llamado", llamado},
              {"wake", wake},
              {"manos_libres", manos_libres}};
}
JsonResult<VozSettings> VozSettings::from_json(const Json& value) {
  return detail::read_record(value, "struct VozSettings", kVozFields, VozSettings{});
}
JsonResult<VozSettings> VozSettings::from_json_text(std::string_view text) {
  return detail::read_record_text<VozSettings>(text);
}

}  // namespace oskel_config
