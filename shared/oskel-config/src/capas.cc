#include "oskel_config/capas.h"

#include <base/fatal.h>

#include "escritura.h"
#include "eventos.h"
#include "oskel_config/entorno.h"

namespace oskel_config {
namespace {

constexpr const char* kApplication = "oskel";

std::optional<std::filesystem::path> in_config_dir(const char* file) {
  auto folder = config_dir();
  if (!folder) return std::nullopt;
  return *folder / file;
}

// Reads one source file's bytes; a missing file is silent, any other failure a warning.
std::optional<std::string> read_source(const std::filesystem::path& path) {
  auto bytes = detail::read_file(path);
  if (!bytes) {
    if (bytes.error() != std::errc::no_such_file_or_directory) {
      detail::warn("oskel-config: read failed", path.string(), bytes.error().message());
    }
    return std::nullopt;
  }
  return std::move(*bytes);
}

std::optional<Json> load_layer_value(ConfigLayer layer) {
  auto path = OskelConfig::path_for(layer);
  if (!path) return std::nullopt;
  return detail::leer_json(*path);
}

}  // namespace

namespace detail {

std::optional<std::filesystem::path> home_dir() {
  auto environment = entorno();
  if (auto home = environment->variable("HOME"); home && !home->empty())
    return std::filesystem::path(*home);
  if (environment->home_de_la_cuenta) return environment->home_de_la_cuenta();
  return std::nullopt;
}

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* fallback) {
  // No per-user folder at all without a home folder, even when the variable is set.
  auto home = home_dir();
  if (!home) return std::nullopt;
  if (auto value = entorno()->variable(variable); value && !value->empty()) {
    std::filesystem::path folder(*value);
    if (folder.is_absolute()) return folder;
  }
  return *home / fallback;
}

std::optional<Json> leer_json(const std::filesystem::path& path) {
  auto bytes = read_source(path);
  if (!bytes) return std::nullopt;
  auto value = parse_json(*bytes);
  if (!value) {
    warn("oskel-config: parse failed", path.string(), value.error().message);
    return std::nullopt;
  }
  return std::move(*value);
}

}  // namespace detail

std::optional<std::filesystem::path> config_dir() {
  auto base = detail::xdg_dir("XDG_CONFIG_HOME", ".config");
  if (!base) return std::nullopt;
  return *base / kApplication;
}

std::optional<std::filesystem::path> user_config_path() { return in_config_dir("config.json"); }
std::optional<std::filesystem::path> context_config_path() { return in_config_dir("context.json"); }
std::optional<std::filesystem::path> credentials_path() {
  return in_config_dir("credenciales.json");
}

std::optional<std::filesystem::path> OskelConfig::path() { return user_config_path(); }

std::optional<std::filesystem::path> OskelConfig::path_for(ConfigLayer layer) {
  switch (layer) {
    case ConfigLayer::System:
      return std::nullopt;
    case ConfigLayer::User:
      return user_config_path();
    case ConfigLayer::Context:
      return context_config_path();
  }
  return std::nullopt;
}

void merge_json(Json& target, Json layer) {
  if (target.is_object() && layer.is_object()) {
    for (auto member = layer.begin(); member != layer.end(); ++member) {
      auto found = target.find(member.key());
      if (found != target.end()) {
        merge_json(*found, std::move(member.value()));
      } else {
        target.emplace(member.key(), std::move(member.value()));
      }
    }
    return;
  }
  target = std::move(layer);
}

Json efectiva_hasta(std::optional<ConfigLayer> bound) {
  Json value = OskelConfig{}.to_json();
  if (!value.is_object()) base::fatal("OskelConfig::default siempre serializa");
  auto visit = [&](std::optional<Json> source) {
    if (source) merge_json(value, std::move(*source));
  };
  if (bound == ConfigLayer::System) return value;
  // The system layer has no file on this platform.
  if (bound == ConfigLayer::User) return value;
  visit(load_layer_value(ConfigLayer::User));
  if (auto credentials = credentials_path()) visit(detail::leer_json(*credentials));
  if (bound == ConfigLayer::Context) return value;
  visit(load_layer_value(ConfigLayer::Context));
  return value;
}

OskelConfig OskelConfig::load() {
  auto record = OskelConfig::from_json(efectiva_hasta(std::nullopt));
  if (!record) return OskelConfig{};
  return std::move(*record);
}

std::optional<OskelConfig> OskelConfig::load_layer(ConfigLayer layer) {
  auto path = path_for(layer);
  if (!path) return std::nullopt;
  auto bytes = read_source(*path);
  if (!bytes) return std::nullopt;
  auto record = OskelConfig::from_json_text(*bytes);
  if (!record) {
    detail::warn("oskel-config: parse failed", path->string(), record.error().message);
    return std::nullopt;
  }
  return std::move(*record);
}

OskelConfig OskelConfig::de_casa(const std::filesystem::path& home) {
  auto bytes = detail::read_file(home / ".config" / kApplication / "config.json");
  if (!bytes) return OskelConfig{};
  auto record = OskelConfig::from_json_text(*bytes);
  if (!record) return OskelConfig{};
  return std::move(*record);
}

}  // namespace oskel_config
