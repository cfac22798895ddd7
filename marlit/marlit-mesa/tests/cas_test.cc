// The desk's content store in temporary desk folders.
#include <ayllu_prueba/carpeta.h>
#include <base/hex.h>
#include <gtest/gtest.h>
#include <marlit_mesa/cas.h>

namespace AYLLU_ARCHIVO_PRUEBA {

namespace cas = marlit_mesa::cas;
using ayllu_prueba::Carpeta;
using ayllu_prueba::escribir;
using ayllu_prueba::leer;

// b3sum of the empty string and of "hola".
constexpr std::string_view kVacio =
    "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";

cas::Hash hash_hex(std::string_view hex) { return *base::hex::decode_lowercase<32>(hex); }

TEST(MesaCas, HexAndPath) {
  cas::Hash bytes;
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(cas::hex(bytes), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  EXPECT_EQ(cas::ruta_de("/mesa", bytes),
            "/mesa/cas/000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
}

TEST(MesaCas, StoresEmptyAndReadsBack) {
  const Carpeta carpeta;
  const auto hash = cas::guardar(carpeta.ruta(), {});
  ASSERT_TRUE(hash.has_value()) << display(hash.error());
  EXPECT_EQ(cas::hex(*hash), kVacio);
  EXPECT_TRUE(std::filesystem::is_regular_file(carpeta.ruta() / "cas" / kVacio));
  EXPECT_EQ(std::filesystem::file_size(carpeta.ruta() / "cas" / kVacio), 0u);
  EXPECT_EQ(cas::leer(carpeta.ruta(), *hash), base::Bytes{});
  EXPECT_TRUE(cas::existe(carpeta.ruta(), *hash));
}

TEST(MesaCas, StoringAgainLeavesASoundFileUntouched) {
  const Carpeta carpeta;
  const auto hash = *cas::guardar(carpeta.ruta(), base::as_bytes("hola"));
  const auto ruta = cas::ruta_de(carpeta.ruta(), hash);
  const auto antes = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(ruta, antes);
  EXPECT_EQ(cas::guardar(carpeta.ruta(), base::as_bytes("hola")), hash);
  EXPECT_EQ(std::filesystem::last_write_time(ruta), antes);
}

TEST(MesaCas, StoringRepairsAlteredOrTornFiles) {
  const Carpeta carpeta;
  const auto hash = *cas::guardar(carpeta.ruta(), base::as_bytes("documento entero"));
  const auto ruta = cas::ruta_de(carpeta.ruta(), hash);
  for (std::string_view danado : {"documento ENTERO", "documento", "documento entero y más", ""}) {
    escribir(ruta, danado);
    EXPECT_EQ(display(cas::leer(carpeta.ruta(), hash).error()),
              "CAS CORRUPTO: el blob " + cas::hex(hash).substr(0, 16) +
                  " no reconstruye su hash — el contenido fue alterado");
    EXPECT_EQ(cas::guardar(carpeta.ruta(), base::as_bytes("documento entero")), hash);
    EXPECT_EQ(leer(ruta), "documento entero");
  }
}

TEST(MesaCas, MissingAndFolderInThePlace) {
  const Carpeta carpeta;
  const auto vacio = hash_hex(kVacio);
  EXPECT_FALSE(cas::existe(carpeta.ruta(), vacio));
  EXPECT_EQ(display(cas::leer(carpeta.ruta(), vacio).error()),
            "el contenido af1349b9f5f9a1a6 no está en el CAS del registro");

  std::filesystem::create_directories(cas::ruta_de(carpeta.ruta(), vacio));
  EXPECT_TRUE(cas::existe(carpeta.ruta(), vacio));
  EXPECT_EQ(display(cas::leer(carpeta.ruta(), vacio).error()),
            "el contenido af1349b9f5f9a1a6 no está en el CAS del registro");
  // A folder where the content belongs cannot hold it: that is reported, not taken as stored.
  const auto guardado = cas::guardar(carpeta.ruta(), {});
  ASSERT_FALSE(guardado.has_value());
  EXPECT_EQ(display(guardado.error()), std::error_code(EISDIR, std::system_category()).message());
}

TEST(MesaCas, UnwritableFolderIsReported) {
  const Carpeta carpeta;
  escribir(carpeta.ruta() / "archivo", "no es una carpeta");
  const auto guardado = cas::guardar(carpeta.ruta() / "archivo", base::as_bytes("x"));
  ASSERT_FALSE(guardado.has_value());
  EXPECT_FALSE(display(guardado.error()).empty());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
