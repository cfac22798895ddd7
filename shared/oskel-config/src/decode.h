// The reading rules shared by every settings record: each field takes a value of its own type
// or fails the whole record; a record is read from an object (keys matched exactly, unknown
// keys skipped, absent keys left at their absent-key values) or from an array in declaration
// order.
#pragma once

#include <base/try.h>
#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_internal.h"

namespace oskel_config::detail {

using ReadResult = std::expected<void, JsonError>;

inline std::string_view kind_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::number_integer:
      return "integer";
    case Json::value_t::number_unsigned:
      return "integer";
    case Json::value_t::number_float:
      return "floating point";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

inline std::unexpected<JsonError> invalid_type(const Json& value, std::string_view expected) {
  return std::unexpected(
      JsonError{fmt::format("invalid type: {}, expected {}", kind_of(value), expected)});
}

// Prefixes an error with the key or position where it occurred, so that a nested error reads
// "ai: llm: model: invalid type: …".
inline JsonError within(std::string_view where, JsonError error) {
  return JsonError{fmt::format("{}: {}", where, error.message)};
}

inline ReadResult read_value(const Json& value, std::string& out) {
  if (!value.is_string()) return invalid_type(value, "a string");
  out = value.get_ref<const std::string&>();
  return {};
}

inline ReadResult read_value(const Json& value, bool& out) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  out = value.get<bool>();
  return {};
}

inline std::expected<uint64_t, JsonError> read_unsigned(const Json& value, uint64_t max,
                                                        std::string_view name) {
  if (value.is_number_unsigned()) {
    uint64_t number = value.get<uint64_t>();
    if (number > max)
      return std::unexpected(
          JsonError{fmt::format("invalid value: integer out of range, expected {}", name)});
    return number;
  }
  if (value.is_number_integer()) {
    int64_t number = value.get<int64_t>();
    if (number < 0)
      return std::unexpected(
          JsonError{fmt::format("invalid value: negative integer, expected {}", name)});
    if (static_cast<uint64_t>(number) > max) {
      return std::unexpected(
          JsonError{fmt::format("invalid value: integer out of range, expected {}", name)});
    }
    return static_cast<uint64_t>(number);
  }
  return invalid_type(value, name);
}

inline ReadResult read_value(const Json& value, uint8_t& out) {
  const uint64_t number = TRY(read_unsigned(value, 0xFF, "u8"));
  out = static_cast<uint8_t>(number);
  return {};
}

inline ReadResult read_value(const Json& value, uint32_t& out) {
  const uint64_t number = TRY(read_unsigned(value, 0xFFFFFFFFu, "u32"));
  out = static_cast<uint32_t>(number);
  return {};
}

inline ReadResult read_value(const Json& value, uint64_t& out) {
  out = TRY(read_unsigned(value, std::numeric_limits<uint64_t>::max(), "u64"));
  return {};
}

inline ReadResult read_value(const Json& value, double& out) {
  if (!value.is_number()) return invalid_type(value, "f64");
  out = value.get<double>();
  return {};
}

// An optional field takes null as unset.
template <class T>
ReadResult read_value(const Json& value, std::optional<T>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  T inner{};
  TRY(read_value(value, inner));
  out = std::move(inner);
  return {};
}

// A nested record reads itself by its own rules.
template <class T>
requires requires(const Json& value) { T::from_json(value); }
ReadResult read_value(const Json& value, T& out) {
  out = TRY(T::from_json(value));
  return {};
}

template <class T>
ReadResult read_value(const Json& value, std::vector<T>& out) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<T> items;
  items.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    T item{};
    if (auto read = read_value(value[i], item); !read)
      return std::unexpected(within(fmt::format("[{}]", i), read.error()));
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return {};
}

template <class T>
ReadResult read_value(const Json& value, std::map<std::string, T>& out) {
  if (!value.is_object()) return invalid_type(value, "a map");
  std::map<std::string, T> entries;
  for (auto member = value.begin(); member != value.end(); ++member) {
    if (member.key() == kRepeatedKeysMember) continue;
    T item{};
    if (auto read = read_value(member.value(), item); !read)
      return std::unexpected(within(member.key(), read.error()));
    entries.emplace_hint(entries.end(), member.key(), std::move(item));
  }
  out = std::move(entries);
  return {};
}

// One field of a record: its key and how to read its value into the record.
template <class Record>
struct Field {
  std::string_view key;
  ReadResult (*read)(const Json& value, Record& record);
};

#define OSKEL_FIELD(Record, name)                                                                \
  ::oskel_config::detail::Field<Record> {                                                        \
#name, [](const Json& value,                                                                 \
              Record& record) { return ::oskel_config::detail::read_value(value, record.name); } \
  }

// Reads a record in its object or array form over `record`, which holds the absent-key values.
// The first `required` fields must be present.
template <class Record, size_t N>
JsonResult<Record> read_record(const Json& value, std::string_view name,
                               const std::array<Field<Record>, N>& fields, Record record,
                               size_t required = 0) {
  if (value.is_object()) {
    for (std::string_view repeated : repeated_keys(value)) {
      for (const auto& field : fields) {
        if (field.key == repeated)
          return std::unexpected(JsonError{fmt::format("duplicate field `{}`", repeated)});
      }
    }
    std::array<bool, N> seen{};
    for (auto member = value.begin(); member != value.end(); ++member) {
      for (size_t i = 0; i < N; ++i) {
        if (fields[i].key != member.key()) continue;
        if (auto read = fields[i].read(member.value(), record); !read) {
          return std::unexpected(within(fields[i].key, read.error()));
        }
        seen[i] = true;
        break;
      }
    }
    for (size_t i = 0; i < required; ++i) {
      if (!seen[i])
        return std::unexpected(JsonError{fmt::format("missing field `{}`", fields[i].key)});
    }
    return record;
  }
  if (value.is_array()) {
    if (value.size() > N) {
      return std::unexpected(JsonError{
          fmt::format("invalid length {}, expected fewer elements in array", value.size())});
    }
    if (value.size() < required) {
      return std::unexpected(JsonError{fmt::format(
          "invalid length {}, expected {} with {} elements", value.size(), name, required)});
    }
    for (size_t i = 0; i < value.size(); ++i) {
      if (auto read = fields[i].read(value[i], record); !read) {
        return std::unexpected(within(fields[i].key, read.error()));
      }
    }
    return record;
  }
  return invalid_type(value, name);
}

// Reads a record from JSON text: the same rules, and a record key repeated in the text fails.
template <class Record>
JsonResult<Record> read_record_text(std::string_view text) {
  const Json value = TRY(parse_json_for_records(text));
  return Record::from_json(value);
}

}  // namespace oskel_config::detail
