// The sleep record: its bytes, the records it refuses, and waking with one load queued.
#include <gtest/gtest.h>
#include <ormelan_app/dormir.h>

#include <optional>
#include <string>

#include "../../ormelan-modelo/tests/ayllu.h"
#include "cola.h"

namespace ormelan_app::dormir {
namespace AYLLU_ARCHIVO_PRUEBA {

// Each case compares the whole byte string, so a change in field order or encoding fails here.
TEST(Dormir, WritesTheRecord) {
  struct Case {
    const char* name;
    Vista vista;
    std::optional<std::string> yo;
    std::optional<std::filesystem::path> carpeta;
    // No value means that `dormir` must give no record at all, as for a folder whose name is not
    // UTF-8.
    std::optional<base::Bytes> bytes;
  };
  // The bytes run: version 1, the screen's number, then alias and folder, each a 0 when absent or
  // a 1, a length and the text. The length counts bytes, not letters: "/x/ñ" has four characters
  // but length 5, since ñ takes two bytes in UTF-8.
  const Case cases[] = {
      {"nothing chosen", Vista::Asamblea, std::nullopt, std::nullopt,
       base::Bytes{0x01, 0x02, 0x00, 0x00}},
      {"alias and folder", Vista::Libro, "ana", "/x/ñ",
       base::Bytes{0x01, 0x04, 0x01, 0x03, 'a', 'n', 'a', 0x01, 0x05, '/', 'x', '/', 0xc3, 0xb1}},
      {"folder only", Vista::Ayllu, std::nullopt, "c",
       base::Bytes{0x01, 0x00, 0x00, 0x01, 0x01, 'c'}},
      {"a folder that is not UTF-8", Vista::Ayllu, "ana", "/x/\xff", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Modelo m = Modelo::vacio("cualquiera");
    m.ventana.vista = c.vista;
    m.ventana.yo = c.yo;
    m.ventana.carpeta = c.carpeta;
    m.leido = modelo::Leido{.alias_locales = {"ana"}};  // what a reload recovers is not kept
    EXPECT_EQ(dormir(m), c.bytes);
  }
}

TEST(Despertar, ReadsTheRecordOrRefusesIt) {
  struct Case {
    const char* name;
    base::Bytes bytes;
    std::optional<Vista> vista;  // none: refused
    std::optional<std::string> yo;
    std::optional<std::filesystem::path> carpeta;
  };
  // Version 129 is the varint 0x81 0x01 (1 + 128), so a reader that looked only at the low seven
  // bits of its first byte would take it for version 1. The length 0xff 0xff 0xff 0xff 0x0f is
  // 4294967295, far more than the input holds. An unknown screen falls back to the assembly room,
  // while a malformed field refuses the whole record.
  const Case cases[] = {
      {"nothing chosen", {0x01, 0x02, 0x00, 0x00}, Vista::Asamblea, {}, {}},
      {"alias and folder",
       {0x01, 0x04, 0x01, 0x03, 'a', 'n', 'a', 0x01, 0x05, '/', 'x', '/', 0xc3, 0xb1},
       Vista::Libro,
       "ana",
       "/x/ñ"},
      {"bytes after the record", {0x01, 0x03, 0x00, 0x00, 0xff, 0xff}, Vista::Acta, {}, {}},
      {"screen 9 is the assembly room", {0x01, 0x09, 0x00, 0x00}, Vista::Asamblea, {}, {}},
      {"screen 255", {0x01, 0xff, 0x00, 0x00}, Vista::Asamblea, {}, {}},
      {"version 2", {0x02, 0x02, 0x00, 0x00}, {}, {}, {}},
      {"version 0", {0x00, 0x02, 0x00, 0x00}, {}, {}, {}},
      {"version 129", {0x81, 0x01, 0x02, 0x00, 0x00}, {}, {}, {}},
      {"three bytes", {0x01, 0x02, 0x00}, {}, {}, {}},
      {"empty", {}, {}, {}, {}},
      {"a version varint of six bytes",
       {0x81, 0x80, 0x80, 0x80, 0x80, 0x00, 0x02, 0x00, 0x00},
       {},
       {},
       {}},
      {"an optional byte of 2", {0x01, 0x02, 0x02, 0x00}, {}, {}, {}},
      {"an alias that is not UTF-8", {0x01, 0x02, 0x01, 0x01, 0xff, 0x00}, {}, {}, {}},
      {"a folder that is not UTF-8", {0x01, 0x02, 0x00, 0x01, 0x02, 0xc3, 0x28}, {}, {}, {}},
      {"an alias cut short", {0x01, 0x02, 0x01, 0x05, 'a', 'n'}, {}, {}, {}},
      {"a length beyond the input", {0x01, 0x02, 0x01, 0xff, 0xff, 0xff, 0xff, 0x0f}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new queue for each case, so the jobs counted below come from this record alone.
    prueba::Cola cola;
    const std::optional<Modelo> m = despertar(c.bytes, cola.lanzador());
    if (!c.vista) {
      EXPECT_FALSE(m);
      // A refused record must leave no load behind.
      EXPECT_TRUE(cola.trabajos.empty());
      continue;
    }
    ASSERT_TRUE(m);
    // The whole model is compared, so a woken window holds only the three recorded choices and the
    // opening notice until its load is run.
    Modelo esperado = Modelo::vacio("abriendo el ayllu…");
    esperado.ventana.vista = *c.vista;
    esperado.ventana.yo = c.yo;
    esperado.ventana.carpeta = c.carpeta;
    EXPECT_EQ(*m, esperado);
    EXPECT_EQ(cola.trabajos.size(), 1u);
  }
}

TEST(Despertar, TheOneLoadKeepsTheAliasThatSlept) {
  prueba::Ayllu ayllu;
  ayllu.preparar();
  Modelo dormido = modelo::cargar_en(ayllu.path(), Vista::Acta, "ceci");
  const auto bytes = dormir(dormido);
  ASSERT_TRUE(bytes);

  prueba::Cola cola;
  std::optional<Modelo> m = despertar(*bytes, cola.lanzador());
  ASSERT_TRUE(m);
  // Runs the queued load in place and hands its message to the update function, as the application
  // would receive it.
  m = actualizar(std::move(*m), cola.correr_unico(), cola.lanzador());
  EXPECT_EQ(m->yo(), "ceci");
  EXPECT_EQ(m->ventana.vista, Vista::Acta);
  EXPECT_EQ(m->aviso(), "");
  // The record carries no members, so these can only come from the load.
  EXPECT_EQ(m->miembros(), dormido.miembros());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app::dormir
