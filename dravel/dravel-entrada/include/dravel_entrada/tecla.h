// The key vocabulary the toolkit hands to applications, free of any windowing system: a key
// event with its key, the text it produces, the modifier keys, its state and whether it is a
// repeat; and `destino_diente`, the arithmetic of jumping between tabs or screens.
//
// Plain values; safe to copy between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace dravel_entrada {

// A key without a text of its own. `Other` stands for every key without a code here.
enum class NamedKey : uint8_t {
  Enter = 0,
  Escape = 1,
  Backspace = 2,
  Tab = 3,
  Space = 4,
  Delete = 5,
  Insert = 6,
  Home = 7,
  End = 8,
  PageUp = 9,
  PageDown = 10,
  Up = 11,
  Down = 12,
  Left = 13,
  Right = 14,
  Shift = 15,
  Control = 16,
  Alt = 17,
  Meta = 18,
  CapsLock = 19,
  F1 = 20,
  F2 = 21,
  F3 = 22,
  F4 = 23,
  F5 = 24,
  F6 = 25,
  F7 = 26,
  F8 = 27,
  F9 = 28,
  F10 = 29,
  F11 = 30,
  F12 = 31,
  Other = 32,
};

// A key that types text, with the text it types.
struct Character {
  std::string text;
  bool operator==(const Character&) const = default;
};

struct Named {
  NamedKey key = NamedKey::Other;
  bool operator==(const Named&) const = default;
};

using Key = std::variant<Character, Named>;

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
  bool operator==(const Modifiers&) const = default;
};

// "Modifiers { shift: false, ctrl: true, alt: false, meta: false }".
std::string depuracion(const Modifiers& modifiers);

enum class KeyState : uint8_t { Pressed = 0, Released = 1 };

struct KeyEvent {
  Key key;
  std::optional<std::string> text;
  Modifiers modifiers;
  KeyState state = KeyState::Pressed;
  bool repeat = false;
  bool operator==(const KeyEvent&) const = default;
};

// Input-method events, for applications; the runtime produces none.
struct ImeEnabled {
  bool operator==(const ImeEnabled&) const = default;
};
struct Preedit {
  std::string text;
  std::optional<std::pair<size_t, size_t>> cursor;  // byte range in `text`
  bool operator==(const Preedit&) const = default;
};
struct ImeCommit {
  std::string text;
  bool operator==(const ImeCommit&) const = default;
};
struct ImeDisabled {
  bool operator==(const ImeDisabled&) const = default;
};
using ImeEvent = std::variant<ImeEnabled, Preedit, ImeCommit, ImeDisabled>;

// The kind of a tab or screen jump. Only `Directo` uses a target index.
enum class SaltoDiente : uint8_t {
  Siguiente = 0,
  Anterior = 1,
  Directo = 2,
  Ultimo = 3,
  TabAdelante = 4,
  TabAtras = 5,
};

// The position a jump lands on among `count` positions, or none (no positions, or a kind the
// caller handles itself).
std::optional<size_t> destino_diente(SaltoDiente salto, size_t index, size_t current, size_t count);

}  // namespace dravel_entrada
