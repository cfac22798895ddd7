// Reading the settings files, and replacing them through their fixed temporary files.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace oskel_config::detail {

// The most a settings or clock file may hold; a longer one reads as a failure.
inline constexpr size_t kLimiteArchivo = size_t{16} << 20;

// The content of a regular file of at most `limit` bytes. A pipe, a device or a folder at the
// path fails at once (`archivo::Fallo::NoRegular`), a longer file with `archivo::Fallo::Excede`.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                                      size_t limit = kLimiteArchivo);

// Replaces `target` by `content` through its temporary file (`temporary_path`), created with
// `mode`: whatever stands at the temporary name (a file a killed writer left, a link) is
// removed, never followed, and the file is created exclusively, written, flushed and renamed
// over the target. Writers of one folder take turns under its lock (`archivo::bloquear`),
// which the caller holds.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::string_view content, mode_t mode);

// `path` with its extension "json" turned into "json.tmp".
std::filesystem::path temporary_path(const std::filesystem::path& path);

}  // namespace oskel_config::detail
