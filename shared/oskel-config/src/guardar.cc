#include "oskel_config/guardar.h"

#include <archivo/archivo.h>
#include <base/try.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <vector>

#include "escritura.h"
#include "oskel_config/capas.h"
#include "oskel_config/config.h"

namespace oskel_config {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

std::expected<void, ConfigError> create_folder(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return std::unexpected(ConfigError::io(error));
  return {};
}

std::expected<void, ConfigError> write_json(const std::filesystem::path& path, const Json& value) {
  auto text = print_pretty(value);
  if (!text) return std::unexpected(ConfigError::json(text.error().message));
  auto written = detail::replace_file(path, *text, kOwnerOnly);
  if (!written) return std::unexpected(ConfigError::io(written.error()));
  return {};
}

std::expected<void, ConfigError> save_credentials(const Json& secrets) {
  auto path = credentials_path();
  // Without a folder the secrets have nowhere to go; they are not written anywhere else.
  if (!path) return {};
  if (secrets.empty()) {
    std::error_code error;
    std::filesystem::remove(*path, error);
    if (error) return std::unexpected(ConfigError::io(error));
    return {};
  }
  TRY(create_folder(*path));
  return write_json(*path, secrets);
}

// A save replaces or deletes files whole, keeping nothing it does not take from the record.
// When the settings on disk could not be taken in (a file that does not parse, or a value in
// any layer that does not decode, which makes loading give the record default), the record
// does not hold them, so the save is refused naming the file rather than lose them.
std::expected<void, ConfigError> files_understood(ConfigLayer layer) {
  struct Source {
    std::optional<std::filesystem::path> path;
    bool replaced;  // written or deleted by this save
  };
  const Source sources[] = {{user_config_path(), layer == ConfigLayer::User},
                            {credentials_path(), layer == ConfigLayer::User},
                            {context_config_path(), layer == ConfigLayer::Context}};
  auto refuse = [](const std::filesystem::path& path, const std::string& cause) {
    return std::unexpected(ConfigError::json(
        fmt::format("{} no se entiende ({}); no se guarda para no perder lo que contiene",
                    path.string(), cause)));
  };
  Json merged = OskelConfig{}.to_json();
  bool decodes = true;
  std::optional<std::pair<std::filesystem::path, std::string>> breaker;
  for (const Source& source : sources) {
    if (!source.path) continue;
    // A file that is missing or cannot be read holds nothing the record could lose.
    auto text = detail::read_file(*source.path);
    if (!text) continue;
    auto value = parse_json(*text);
    if (!value) {
      if (source.replaced) return refuse(*source.path, value.error().message);
      continue;
    }
    merge_json(merged, std::move(*value));
    auto record = OskelConfig::from_json(merged);
    if (decodes && !record) breaker.emplace(*source.path, record.error().message);
    decodes = record.has_value();
  }
  if (!decodes) return refuse(breaker->first, breaker->second);
  return {};
}

}  // namespace

bool is_secret_key(std::string_view key) {
  static constexpr std::array<std::string_view, 5> kSecrets{"token", "secret", "api_key",
                                                            "password", "passphrase"};
  for (std::string_view secret : kSecrets) {
    if (key == secret) return true;
  }
  return false;
}

Json diff_sparse(const Json& base, const Json& current) {
  if (base.is_object() && current.is_object()) {
    Json result = Json::object();
    for (auto member = current.begin(); member != current.end(); ++member) {
      auto found = base.find(member.key());
      if (found == base.end()) {
        result.emplace(member.key(), member.value());
        continue;
      }
      Json difference = diff_sparse(*found, member.value());
      if (difference.is_object() && difference.empty()) continue;
      result.emplace(member.key(), std::move(difference));
    }
    return result;
  }
  if (json_equal(base, current)) return Json::object();
  return current;
}

Json extraer_secretos(Json& value) {
  Json secrets = Json::object();
  if (!value.is_object()) return secrets;
  std::vector<std::string> removed;
  for (auto member = value.begin(); member != value.end(); ++member) {
    if (is_secret_key(member.key())) {
      secrets.emplace(member.key(), std::move(member.value()));
      removed.push_back(member.key());
      continue;
    }
    Json inner = extraer_secretos(member.value());
    if (!inner.empty()) secrets.emplace(member.key(), std::move(inner));
    if (member.value().is_object() && member.value().empty()) removed.push_back(member.key());
  }
  for (const std::string& key : removed) value.erase(key);
  return secrets;
}

std::expected<std::filesystem::path, ConfigError> OskelConfig::save() const {
  return save_to(ConfigLayer::User);
}

std::expected<std::filesystem::path, ConfigError> OskelConfig::save_to(ConfigLayer layer) const {
  if (layer == ConfigLayer::System) return std::unexpected(ConfigError::no_dirs());
  auto path = path_for(layer);
  if (!path) return std::unexpected(ConfigError::no_dirs());
  TRY(create_folder(*path));
  // Saves take turns under the settings folder's lock, from reading the lower layers to the
  // last rename, so none writes into another's temporary file.
  auto lock = archivo::bloquear(path->parent_path());
  if (!lock) return std::unexpected(ConfigError::io(lock.error().causa));
  TRY(files_understood(layer));

  Json sparse = diff_sparse(efectiva_hasta(layer), to_json());
  if (layer == ConfigLayer::User) {
    Json secrets = extraer_secretos(sparse);
    TRY(save_credentials(secrets));
  }
  TRY(write_json(*path, sparse));
  return *path;
}

}  // namespace oskel_config
