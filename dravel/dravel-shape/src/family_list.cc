#include "dravel_shape/family_list.h"

#include <base/texto.h>

#include <array>

namespace dravel_shape {
namespace {

constexpr std::array<std::string_view, kGenericFamilyCount> kGenericNames = {
    "serif",         "sans-serif",   "monospace",  "cursive", "fantasy", "system-ui", "ui-serif",
    "ui-sans-serif", "ui-monospace", "ui-rounded", "emoji",   "math",    "fangsong",
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (base::texto::minuscula_ascii(a[i]) != base::texto::minuscula_ascii(b[i])) return false;
  return true;
}

}  // namespace

std::string_view generic_family_name(GenericFamily family) {
  return kGenericNames[static_cast<std::size_t>(family)];
}

std::optional<GenericFamily> parse_generic_family(std::string_view keyword) {
  for (std::size_t i = 0; i < kGenericNames.size(); ++i)
    if (equal_ignoring_ascii_case(keyword, kGenericNames[i])) return static_cast<GenericFamily>(i);
  return std::nullopt;
}

std::vector<FamilyEntry> parse_family_list(std::string_view list) {
  std::vector<FamilyEntry> entries;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_space(list[i])) ++i;
    if (i >= list.size()) break;
    bool valid = true;
    FamilyEntry entry;
    if (list[i] == '"' || list[i] == '\'') {
      // A quoted name is taken as it stands, escapes resolved; it is never a generic family.
      const char quote = list[i++];
      bool closed = false;
      while (i < list.size()) {
        const char c = list[i++];
        if (c == quote) {
          closed = true;
          break;
        }
        if (c == '\\' && i < list.size()) {
          entry.name.push_back(list[i++]);
          continue;
        }
        entry.name.push_back(c);
      }
      while (i < list.size() && is_space(list[i])) ++i;
      // Anything but a comma or the end after the closing quote spoils the entry.
      if (!closed || (i < list.size() && list[i] != ',')) valid = false;
      if (entry.name.empty()) valid = false;
    } else {
      // Unquoted: a sequence of identifiers separated by white space.
      std::string name;
      std::size_t identifiers = 0;
      while (i < list.size() && list[i] != ',') {
        while (i < list.size() && is_space(list[i])) ++i;
        if (i >= list.size() || list[i] == ',') break;
        std::string identifier;
        while (i < list.size() && list[i] != ',' && !is_space(list[i])) {
          const char c = list[i];
          if (c == '"' || c == '\'' || c == ';' || c == '{' || c == '}' || c == '(' || c == ')' ||
              c == '!')
            valid = false;
          identifier.push_back(c);
          ++i;
        }
        const unsigned char first = static_cast<unsigned char>(identifier[0]);
        if ((first >= '0' && first <= '9') ||
            (identifier.size() > 1 && first == '-' && identifier[1] >= '0' && identifier[1] <= '9'))
          valid = false;
        if (!name.empty()) name.push_back(' ');
        name += identifier;
        ++identifiers;
      }
      if (name.empty()) valid = false;
      if (valid && identifiers == 1) entry.generic = parse_generic_family(name);
      // CSS-wide keywords are not family names.
      if (identifiers == 1 &&
          (equal_ignoring_ascii_case(name, "inherit") ||
           equal_ignoring_ascii_case(name, "initial") || equal_ignoring_ascii_case(name, "unset") ||
           equal_ignoring_ascii_case(name, "default") || equal_ignoring_ascii_case(name, "revert")))
        valid = false;
      if (!entry.generic) entry.name = std::move(name);
    }
    // Skip to the next entry.
    while (i < list.size() && list[i] != ',') {
      valid = false;
      ++i;
    }
    if (i < list.size()) ++i;
    if (valid) entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace dravel_shape
