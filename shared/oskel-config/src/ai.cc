#include "oskel_config/ai.h"

#include <base/texto.h>
#include <base/try.h>

#include <algorithm>

#include "decode.h"

namespace oskel_config {
namespace {

const std::array<detail::Field<LlmSettings>, 5> kLlmFields{
    OSKEL_FIELD(LlmSettings, backend), OSKEL_FIELD(LlmSettings, model),
    OSKEL_FIELD(LlmSettings, api_key), OSKEL_FIELD(LlmSettings, endpoint),
    OSKEL_FIELD(LlmSettings, alcance),
};
const std::array<detail::Field<AiConfig>, 7> kAiFields{
    OSKEL_FIELD(AiConfig, llm),     OSKEL_FIELD(AiConfig, principal_nombre),
    OSKEL_FIELD(AiConfig, ias),     OSKEL_FIELD(AiConfig, por_rol),
    OSKEL_FIELD(AiConfig, por_app), OSKEL_FIELD(AiConfig, semantic),
    OSKEL_FIELD(AiConfig, voz),
};

// The object form of `LlmSettings` alone; a `NamedLlm` reads its flattened members this way.
JsonResult<LlmSettings> read_llm_object(const Json& object) {
  LlmSettings settings;
  for (auto member = object.begin(); member != object.end(); ++member) {
    for (const auto& field : kLlmFields) {
      if (field.key != member.key()) continue;
      if (auto read = field.read(member.value(), settings); !read) {
        return std::unexpected(detail::within(field.key, read.error()));
      }
      break;
    }
  }
  return settings;
}

void rename_mappings(std::map<std::string, std::string>& mappings, std::string_view from,
                     const std::string& to) {
  for (auto& [key, model] : mappings) {
    if (model == from) model = to;
  }
}

void erase_mappings(std::map<std::string, std::string>& mappings, std::string_view name) {
  std::erase_if(mappings, [&](const auto& entry) { return entry.second == name; });
}

}  // namespace

bool LlmSettings::is_set() const { return !base::texto::recortar(backend).empty(); }

Json LlmSettings::to_json() const {
  return Json{{"backend", backend},
              {"model", model},
              {"api_key", api_key},
              {"endpoint", endpoint},
              {"alcance", alcance}};
}
JsonResult<LlmSettings> LlmSettings::from_json(const Json& value) {
  return detail::read_record(value, "struct LlmSettings", kLlmFields, LlmSettings{});
}
JsonResult<LlmSettings> LlmSettings::from_json_text(std::string_view text) {
  return detail::read_record_text<LlmSettings>(text);
}

Json NamedLlm::to_json() const {
  Json object = settings.to_json();
  object["nombre"] = nombre;
  return object;
}
JsonResult<NamedLlm> NamedLlm::from_json(const Json& value) {
  if (!value.is_object()) return detail::invalid_type(value, "struct NamedLlm");
  for (std::string_view repeated : detail::repeated_keys(value)) {
    bool known = repeated == "nombre" || std::ranges::any_of(kLlmFields, [&](const auto& field) {
                   return field.key == repeated;
                 });
    if (known) return std::unexpected(JsonError{"duplicate field `" + std::string(repeated) + "`"});
  }
  NamedLlm entry;
  if (auto nombre = value.find("nombre"); nombre != value.end()) {
    if (auto read = detail::read_value(*nombre, entry.nombre); !read) {
      return std::unexpected(detail::within("nombre", read.error()));
    }
  }
  entry.settings = TRY(read_llm_object(value));
  return entry;
}
JsonResult<NamedLlm> NamedLlm::from_json_text(std::string_view text) {
  return detail::read_record_text<NamedLlm>(text);
}

Json AiConfig::to_json() const {
  Json object = Json::object();
  object["llm"] = llm.to_json();
  object["principal_nombre"] = principal_nombre;
  if (!ias.empty()) {
    Json list = Json::array();
    for (const NamedLlm& entry : ias) list.push_back(entry.to_json());
    object["ias"] = std::move(list);
  }
  if (!por_rol.empty()) object["por_rol"] = por_rol;
  if (!por_app.empty()) object["por_app"] = por_app;
  object["semantic"] = semantic.to_json();
  object["voz"] = voz.to_json();
  return object;
}
JsonResult<AiConfig> AiConfig::from_json(const Json& value) {
  return detail::read_record(value, "struct AiConfig", kAiFields, AiConfig{});
}
JsonResult<AiConfig> AiConfig::from_json_text(std::string_view text) {
  return detail::read_record_text<AiConfig>(text);
}

std::string AiConfig::principal_label() const {
  std::string_view label = base::texto::recortar(principal_nombre);
  return label.empty() ? std::string("principal") : std::string(label);
}

std::vector<std::string> AiConfig::nombres() const {
  std::vector<std::string> names;
  names.reserve(ias.size() + 1);
  names.push_back(principal_label());
  for (const NamedLlm& entry : ias) names.push_back(entry.nombre);
  return names;
}

const LlmSettings* AiConfig::por_nombre(std::string_view name) const {
  if (name == principal_label()) return &llm;
  for (const NamedLlm& entry : ias) {
    if (entry.nombre == name) return &entry.settings;
  }
  return nullptr;
}

std::string AiConfig::nombre_ia_unico(std::string_view base) const {
  std::string_view trimmed = base::texto::recortar(base);
  std::string stem = trimmed.empty() ? std::string("IA") : std::string(trimmed);
  std::string label = principal_label();
  auto is_free = [&](const std::string& name) {
    return name != label &&
           std::ranges::none_of(ias, [&](const NamedLlm& entry) { return entry.nombre == name; });
  };
  if (is_free(stem)) return stem;
  for (uint64_t counter = 2;; ++counter) {
    std::string candidate = stem + " " + std::to_string(counter);
    if (is_free(candidate)) return candidate;
  }
}

std::string AiConfig::agregar_ia() {
  std::string name = nombre_ia_unico("IA");
  ias.push_back(NamedLlm{name, {}});
  return name;
}

std::optional<std::string> AiConfig::duplicar_ia(std::string_view name) {
  const LlmSettings* source = por_nombre(name);
  if (source == nullptr) return std::nullopt;
  LlmSettings copy = *source;
  std::string new_name = nombre_ia_unico(std::string(name) + " copia");
  ias.push_back(NamedLlm{new_name, std::move(copy)});
  return new_name;
}

bool AiConfig::eliminar_ia(std::string_view name) {
  if (name == principal_label()) return false;
  auto found =
      std::ranges::find_if(ias, [&](const NamedLlm& entry) { return entry.nombre == name; });
  if (found == ias.end()) return false;
  // The name may live inside the entry about to go.
  std::string removed = found->nombre;
  ias.erase(found);
  erase_mappings(por_rol, removed);
  erase_mappings(por_app, removed);
  return true;
}

bool AiConfig::renombrar_ia(std::string_view old_name, std::string_view new_name) {
  std::string trimmed(base::texto::recortar(new_name));
  if (trimmed.empty()) return false;
  std::string label = principal_label();
  if (trimmed != old_name) {
    if (trimmed == label) return false;
    if (std::ranges::any_of(ias, [&](const NamedLlm& entry) { return entry.nombre == trimmed; }))
      return false;
  }
  // The old name may be a view into the text about to be replaced.
  std::string old_copy(old_name);
  if (old_copy == label) {
    principal_nombre = trimmed;
  } else {
    auto found =
        std::ranges::find_if(ias, [&](const NamedLlm& entry) { return entry.nombre == old_copy; });
    if (found == ias.end()) return false;
    found->nombre = trimmed;
  }
  rename_mappings(por_rol, old_copy, trimmed);
  rename_mappings(por_app, old_copy, trimmed);
  return true;
}

bool AiConfig::set_ia_campo(std::string_view name, std::string_view field, std::string_view value) {
  LlmSettings* target = const_cast<LlmSettings*>(por_nombre(name));
  if (target == nullptr) return false;
  std::string* slot = field == "backend"    ? &target->backend
                      : field == "model"    ? &target->model
                      : field == "api_key"  ? &target->api_key
                      : field == "endpoint" ? &target->endpoint
                                            : nullptr;
  if (slot == nullptr) return false;
  *slot = std::string(value);
  return true;
}

bool AiConfig::hacer_principal(std::string_view name) {
  std::string label = principal_label();
  if (name == label) return false;
  auto found =
      std::ranges::find_if(ias, [&](const NamedLlm& entry) { return entry.nombre == name; });
  if (found == ias.end()) return false;
  NamedLlm incoming = std::move(*found);
  auto position = ias.erase(found);
  NamedLlm outgoing{label, std::move(llm)};
  llm = std::move(incoming.settings);
  principal_nombre = std::move(incoming.nombre);
  ias.insert(position, std::move(outgoing));
  return true;
}

const LlmSettings& AiConfig::resolve(std::optional<std::string_view> rol,
                                     std::optional<std::string_view> app) const {
  const std::string* candidate = nullptr;
  if (app) {
    if (auto found = por_app.find(std::string(*app)); found != por_app.end())
      candidate = &found->second;
  }
  if (candidate == nullptr && rol) {
    if (auto found = por_rol.find(std::string(*rol)); found != por_rol.end())
      candidate = &found->second;
  }
  if (candidate == nullptr) return llm;
  if (*candidate == principal_label() || base::texto::recortar(*candidate).empty()) return llm;
  for (const NamedLlm& entry : ias) {
    if (entry.nombre == *candidate) return entry.settings;
  }
  return llm;
}

}  // namespace oskel_config
