// The keyboard table: the screen jumps with Ctrl, the digits alone, F5, and what gives no
// message.
#include <gtest/gtest.h>
#include <ormelan_app/actualizar.h>

#include <optional>

namespace ormelan_app {
namespace AYLLU_ARCHIVO_PRUEBA {

using dravel_entrada::Character;
using dravel_entrada::KeyEvent;
using dravel_entrada::KeyState;
using dravel_entrada::Modifiers;
using dravel_entrada::Named;
using dravel_entrada::NamedKey;

constexpr Modifiers kNada{};
constexpr Modifiers kCtrl{.ctrl = true};
// Designated initialisers must follow the order in which the members are declared, hence shift
// before ctrl.
constexpr Modifiers kCtrlShift{.shift = true, .ctrl = true};
constexpr Modifiers kCtrlAlt{.ctrl = true, .alt = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kCtrlMeta{.ctrl = true, .meta = true};

// The same string serves as the key and as the text typed, and the text stays even when Ctrl is
// held.
KeyEvent caracter(const char* texto, Modifiers mods, KeyState estado = KeyState::Pressed) {
  return KeyEvent{Character{texto}, std::string(texto), mods, estado, false};
}
// Named keys carry no text and are built as presses; the release rows use caracter, which takes
// the state.
KeyEvent nombrada(NamedKey key, Modifiers mods) {
  return KeyEvent{Named{key}, std::nullopt, mods, KeyState::Pressed, false};
}

TEST(OnKey, FollowsTheTable) {
  const std::optional<Msg> nada;
  // Wraps the message in the optional that on_key returns; an empty one, nada, stands for a key
  // that gives no message.
  const auto ver = [](Vista v) { return std::optional<Msg>(msg::Mostrar{v}); };
  struct Case {
    const char* name;
    Vista vista;
    KeyEvent evento;
    std::optional<Msg> mensaje;
  };
  // The screens run Ayllu, Convocatoria, Asamblea, Acta, Libro, so digits 1 to 5 name them in that
  // order, and in these rows they do so whatever modifiers are held. 0, 7 and 9 reach the last
  // screen with Ctrl, but not once Shift or Meta joins it. Page keys need Ctrl and put up with
  // Shift, not with Alt. F5 reloads with or without Ctrl or Alt. The text must be a single ASCII
  // digit: "12" and the Arabic-Indic three give nothing.
  const Case cases[] = {
      {"a release", Vista::Ayllu, caracter("2", kNada, KeyState::Released), nada},
      {"a Ctrl release", Vista::Ayllu, caracter("2", kCtrl, KeyState::Released), nada},
      {"Ctrl+PageDown steps on", Vista::Convocatoria, nombrada(NamedKey::PageDown, kCtrl),
       ver(Vista::Asamblea)},
      {"Ctrl+PageDown wraps round", Vista::Libro, nombrada(NamedKey::PageDown, kCtrl),
       ver(Vista::Ayllu)},
      {"Ctrl+PageUp wraps round", Vista::Ayllu, nombrada(NamedKey::PageUp, kCtrl),
       ver(Vista::Libro)},
      {"Ctrl+Shift+PageUp steps back", Vista::Acta, nombrada(NamedKey::PageUp, kCtrlShift),
       ver(Vista::Asamblea)},
      {"PageDown without Ctrl", Vista::Ayllu, nombrada(NamedKey::PageDown, kNada), nada},
      {"Ctrl+Alt+PageDown", Vista::Ayllu, nombrada(NamedKey::PageDown, kCtrlAlt), nada},
      {"Ctrl+0 is the last screen", Vista::Ayllu, caracter("0", kCtrl), ver(Vista::Libro)},
      {"Ctrl+1", Vista::Libro, caracter("1", kCtrl), ver(Vista::Ayllu)},
      {"Ctrl+7 is the last screen", Vista::Ayllu, caracter("7", kCtrl), ver(Vista::Libro)},
      {"Ctrl+9 is the last screen", Vista::Ayllu, caracter("9", kCtrl), ver(Vista::Libro)},
      {"Ctrl+Shift+2 as the digit alone", Vista::Ayllu, caracter("2", kCtrlShift),
       ver(Vista::Convocatoria)},
      {"Ctrl+Shift+7", Vista::Ayllu, caracter("7", kCtrlShift), nada},
      {"Ctrl+Alt+3 as the digit alone", Vista::Ayllu, caracter("3", kCtrlAlt),
       ver(Vista::Asamblea)},
      {"Ctrl+Meta+9", Vista::Ayllu, caracter("9", kCtrlMeta), nada},
      {"Ctrl+Shift+0", Vista::Ayllu, caracter("0", kCtrlShift), nada},
      {"Ctrl+Tab", Vista::Ayllu, nombrada(NamedKey::Tab, kCtrl), nada},
      {"Ctrl+Shift+Tab", Vista::Acta, nombrada(NamedKey::Tab, kCtrlShift), nada},
      {"F5", Vista::Acta, nombrada(NamedKey::F5, kNada), msg::Recargar{}},
      {"Ctrl+Alt+F5", Vista::Acta, nombrada(NamedKey::F5, kCtrlAlt), msg::Recargar{}},
      {"Ctrl+F5", Vista::Acta, nombrada(NamedKey::F5, kCtrl), msg::Recargar{}},
      {"F4", Vista::Acta, nombrada(NamedKey::F4, kNada), nada},
      {"1 alone", Vista::Libro, caracter("1", kNada), ver(Vista::Ayllu)},
      {"5 alone", Vista::Ayllu, caracter("5", kNada), ver(Vista::Libro)},
      {"Alt+2", Vista::Ayllu, caracter("2", kAlt), ver(Vista::Convocatoria)},
      {"Shift+4", Vista::Ayllu, caracter("4", kShift), ver(Vista::Acta)},
      {"6 alone", Vista::Ayllu, caracter("6", kNada), nada},
      {"0 alone", Vista::Ayllu, caracter("0", kNada), nada},
      {"a letter", Vista::Ayllu, caracter("a", kCtrl), nada},
      {"a digit of another script", Vista::Ayllu, caracter("٣", kNada), nada},
      {"two digits", Vista::Ayllu, caracter("12", kCtrl), nada},
      {"Enter", Vista::Ayllu, nombrada(NamedKey::Enter, kNada), nada},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Modelo modelo;
    // The starting screen decides where the page keys lead: from Libro a step on wraps to Ayllu.
    // The digit rows that expect a jump start on a different screen from their target, so staying
    // put can't pass for a jump.
    modelo.ventana.vista = c.vista;
    EXPECT_EQ(on_key(modelo, c.evento), c.mensaje);
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app
