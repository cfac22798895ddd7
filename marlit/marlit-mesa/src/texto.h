// Text helpers of the desk: the quoted form of a text in messages and place names folded for
// comparison.
//
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marlit_mesa::texto {

// The text between double quotes as messages show it: a double quote or backslash is
// preceded by a backslash; tab, carriage return, line feed and the zero character are
// written \t, \r, \n and \0; any other character that is not printable (controls, format
// characters, separators other than the space, private-use and unassigned code points) is
// written \u{…} with its code point in lowercase hexadecimal, and a byte that is not part
// of well-formed UTF-8 as \x followed by two hexadecimal digits.
std::string citar(std::string_view texto);

// Trimmed, inner runs of white space made one space, every character lower-cased on its
// own by the full Unicode mapping (no context rules).
std::string plegar_lugar(std::string_view texto);

}  // namespace marlit_mesa::texto
