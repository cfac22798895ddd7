#include "dravel_entrada/tecla.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace dravel_entrada {
namespace AYLLU_ARCHIVO_PRUEBA {

TEST(DestinoDiente, JumpsAmongPositions) {
  struct Case {
    SaltoDiente salto;
    size_t index, current, count;
    std::optional<size_t> expected;
  };
  const Case cases[] = {
      {SaltoDiente::Directo, 9, 0, 5, 4},
      {SaltoDiente::Directo, 2, 4, 5, 2},
      {SaltoDiente::Anterior, 0, 0, 5, 4},
      {SaltoDiente::Anterior, 0, 3, 5, 2},
      {SaltoDiente::Siguiente, 0, 4, 5, 0},
      {SaltoDiente::Siguiente, 7, 1, 5, 2},
      {SaltoDiente::Ultimo, 0, 1, 5, 4},
      {SaltoDiente::Siguiente, 0, 0, 1, 0},
      {SaltoDiente::TabAdelante, 0, 1, 5, std::nullopt},
      {SaltoDiente::TabAtras, 0, 1, 5, std::nullopt},
      // Whatever the kind, no positions give no target.
      {SaltoDiente::Siguiente, 0, 0, 0, std::nullopt},
      {SaltoDiente::Anterior, 0, 0, 0, std::nullopt},
      {SaltoDiente::Directo, 3, 0, 0, std::nullopt},
      {SaltoDiente::Ultimo, 0, 0, 0, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(destino_diente(c.salto, c.index, c.current, c.count), c.expected)
        << static_cast<int>(c.salto) << " index " << c.index << " current " << c.current
        << " count " << c.count;
}

TEST(KeyTypes, CodesAndDefaults) {
  struct Case {
    NamedKey key;
    uint8_t code;
  };
  const Case codes[] = {{NamedKey::Enter, 0},  {NamedKey::Escape, 1},    {NamedKey::Tab, 3},
                        {NamedKey::Delete, 5}, {NamedKey::Home, 7},      {NamedKey::PageDown, 10},
                        {NamedKey::Up, 11},    {NamedKey::Right, 14},    {NamedKey::Shift, 15},
                        {NamedKey::Meta, 18},  {NamedKey::CapsLock, 19}, {NamedKey::F1, 20},
                        {NamedKey::F12, 31},   {NamedKey::Other, 32}};
  for (const Case& c : codes) EXPECT_EQ(static_cast<uint8_t>(c.key), c.code);
  static_assert(sizeof(NamedKey) == 1 && sizeof(KeyState) == 1 && sizeof(SaltoDiente) == 1);
  EXPECT_EQ(static_cast<uint8_t>(KeyState::Released), 1);
  EXPECT_EQ(static_cast<uint8_t>(SaltoDiente::TabAtras), 5);

  KeyEvent event{Character{"a"}, std::nullopt, {}, KeyState::Pressed, false};
  EXPECT_EQ(event.modifiers, Modifiers{});
  EXPECT_NE(event, (KeyEvent{Character{"b"}, std::nullopt, {}, KeyState::Pressed, false}));
  EXPECT_NE(event.key, Key{Named{NamedKey::Other}});
}

TEST(KeyTypes, ModifiersDebugForm) {
  struct Case {
    Modifiers modifiers;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "Modifiers { shift: false, ctrl: false, alt: false, meta: false }"},
      {{false, true, false, false},
       "Modifiers { shift: false, ctrl: true, alt: false, meta: false }"},
      {{true, false, true, true}, "Modifiers { shift: true, ctrl: false, alt: true, meta: true }"},
  };
  for (const Case& c : cases) EXPECT_EQ(depuracion(c.modifiers), c.expected);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_entrada
