// The witness-head file: its layout, derived by hand from the compact encoding, its reader
// over hostile files, and a writer killed while it replaces the file.
#include <ayllu_prueba/hostil.h>
#include <base/hex.h>
#include <gtest/gtest.h>
#include <marlit_core/llaves.h>
#include <ormelan_modelo/acciones.h>
#include <ormelan_modelo/modelo.h>
#include <ormelan_modelo/testigo.h>

#include "ayllu.h"

namespace ormelan_app::modelo {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace fs = std::filesystem;
namespace tipos = marlit_core::tipos;
using prueba::Ayllu;

tipos::Cabeza cabeza_de_prueba(uint64_t tamano) {
  tipos::Cabeza cabeza;
  cabeza.libro = "asamblea";
  cabeza.tamano = tamano;
  cabeza.raiz.fill(0x11);
  cabeza.cabeza_log.fill(0x22);
  cabeza.momento = 1'765'800'000;
  cabeza.llave.fill(0x33);
  cabeza.firma.fill(0x44);
  return cabeza;
}

// The same head signed by a book's key, as every head a witness file holds is signed.
tipos::Cabeza firmada(uint64_t tamano) {
  static const marlit_core::Par par = marlit_core::par_desde_semilla(prueba::lleno(9));
  tipos::Cabeza cabeza = cabeza_de_prueba(tamano);
  cabeza.llave = par.public_key();
  cabeza.firma = marlit_core::firmar_hash(par, cabeza.canonico());
  return cabeza;
}

std::string repetido(std::string_view byte, size_t veces) {
  std::string out;
  for (size_t i = 0; i < veces; ++i) out += byte;
  return out;
}

// One head: the count 1; the name as its length 8 and "asamblea"; the size 5; the root
// and the log head raw; 1765800000 as the varint c0 f0 ff c9 06 (python: seven bits at a
// time, low first); the key raw; the 64 signature bytes raw, with no count.
TEST(Testigo, OneHeadLayout) {
  const std::string esperado =
      "01"
      "08"
      "6173616d626c6561"
      "05" +
      repetido("11", 32) + repetido("22", 32) + "c0f0ffc906" + repetido("33", 32) +
      repetido("44", 64);
  const std::vector<tipos::Cabeza> una = {cabeza_de_prueba(5)};
  EXPECT_EQ(base::hex::encode(tipos::serializar_cabezas(una)), esperado);

  // What follows the last head is ignored.
  base::Bytes bytes = *base::hex::decode(esperado + "ffff");
  EXPECT_EQ(deserializar_cabezas(bytes), una);
}

TEST(Testigo, DecoderRefusesMalformedFiles) {
  const std::string una =
      base::hex::encode(tipos::serializar_cabezas(std::vector{cabeza_de_prueba(5)}));
  const struct {
    std::string_view nombre;
    std::string hex;
  } casos[] = {
      {"empty", ""},
      {"truncated head", una.substr(0, una.size() - 2)},
      {"two heads announced, one there", "02" + una.substr(2)},
      // 2^40 heads announced by a few bytes: refused before anything is reserved.
      {"huge count", "808080808020" + una.substr(2)},
      {"overlong varint", "ffffffffffffffffffff01"},
      {"name not UTF-8", "0102c328" + una.substr(20)},
  };
  for (const auto& caso : casos)
    EXPECT_EQ(deserializar_cabezas(*base::hex::decode(caso.hex)), std::nullopt) << caso.nombre;
  EXPECT_EQ(deserializar_cabezas(*base::hex::decode("00")), std::vector<tipos::Cabeza>{});
}

TEST(Testigo, MissingFileIsEmptyAnyOtherFailureIsAnError) {
  Ayllu ayllu;
  EXPECT_EQ(leer_testigo(ayllu.almacen), std::vector<tipos::Cabeza>{});
  const std::vector<tipos::Cabeza> dos = {firmada(5), firmada(6)};
  ASSERT_TRUE(guardar_testigo(ayllu.almacen, dos));
  EXPECT_EQ(leer_testigo(ayllu.almacen), dos);
  EXPECT_EQ(cabezas(ayllu.almacen), dos);

  const fs::path ruta = ayllu.path() / "testigo.pc";
  // A head whose signature is not its key's, which no writer leaves and a witness would pass
  // over without a word: one byte of a signed head changed where the file still decodes, or a
  // head never signed.
  for (const bool cambiada : {true, false}) {
    SCOPED_TRACE(cambiada ? "a byte changed" : "never signed");
    ASSERT_TRUE(
        guardar_testigo(ayllu.almacen, cambiada ? dos : std::vector{dos[0], cabeza_de_prueba(7)}));
    if (cambiada) {
      ASSERT_TRUE(prueba::cambiar_un_byte(ruta, dos[1].firma));
    }
    const auto leidas = leer_testigo(ayllu.almacen);
    ASSERT_FALSE(leidas);
    EXPECT_EQ(leidas.error().falta, ormelan_store::Falta::Danado);
    EXPECT_EQ(leidas.error().causa, ormelan_store::Dano::CabezaSinFirma);
    EXPECT_EQ(leidas.error().display(), "testigo.pc corrupto");
    EXPECT_TRUE(cabezas(ayllu.almacen).empty());
  }
  prueba::escribir(ruta, base::as_bytes("\x03"));
  EXPECT_EQ(leer_testigo(ayllu.almacen), std::unexpected(std::string("testigo.pc corrupto")));
  EXPECT_TRUE(cabezas(ayllu.almacen).empty());
  for (const auto hostil : ayllu_prueba::kHostiles) {
    ayllu_prueba::plantar(ruta, hostil);
    const auto leidas = leer_testigo(ayllu.almacen);
    ASSERT_FALSE(leidas) << ayllu_prueba::nombre(hostil);
    EXPECT_EQ(leidas.error().falta, ormelan_store::Falta::Ilegible) << leidas.error();
    EXPECT_EQ(leidas.error().ruta, ruta);
    EXPECT_TRUE(leidas.error().display().starts_with(ruta.string() + ": ")) << leidas.error();
    EXPECT_TRUE(cabezas(ayllu.almacen).empty());
  }
}

// A load over a witness file that a reader could hang on or drown in sees no heads, and an
// entry refuses to replace it.
TEST(Testigo, HostileFileNeitherHangsTheLoadNorIsOverwritten) {
  for (const auto hostil : ayllu_prueba::kHostiles) {
    Ayllu ayllu;
    ayllu.preparar();
    ayllu.asisten({0, 1});
    ayllu.cierra({0, 1});
    ayllu_prueba::plantar(ayllu.path() / "testigo.pc", hostil);
    const Modelo modelo = cargar_de(ayllu.path(), Vista::Libro, std::nullopt);
    EXPECT_TRUE(modelo.libro_verde()) << ayllu_prueba::nombre(hostil);
    EXPECT_FALSE(modelo.libro()->hay_testigos);
    const auto libro_antes = prueba::leer_bytes(ayllu.path() / "libro.estado");
    EXPECT_FALSE(asentar(ayllu.almacen, "ana"));
    EXPECT_EQ(prueba::leer_bytes(ayllu.path() / "libro.estado"), libro_antes);
  }
}

TEST(Testigo, KilledWriterLeavesTheOldOrTheNewFile) {
  Ayllu ayllu;
  std::vector<tipos::Cabeza> viejas, nuevas;
  for (uint64_t i = 0; i < 2000; ++i) viejas.push_back(firmada(i));
  nuevas = viejas;
  nuevas.push_back(firmada(2000));
  ASSERT_TRUE(guardar_testigo(ayllu.almacen, viejas));
  bool turno = false;
  ayllu_prueba::matar_escritor(
      40,
      [&] {
        turno = !turno;
        (void)guardar_testigo(ayllu.almacen, turno ? nuevas : viejas);
      },
      [&] {
        const auto leidas = leer_testigo(ayllu.almacen);
        ASSERT_TRUE(leidas) << leidas.error();
        EXPECT_TRUE(*leidas == viejas || *leidas == nuevas) << leidas->size();
      });
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_app::modelo
