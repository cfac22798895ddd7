// The content store in temporary folders: where a content is filed, what a second store of
// the same bytes leaves alone and what it repairs, and how a read that fails says why.
#include <ayllu_prueba/carpeta.h>
#include <gtest/gtest.h>
#include <marlit_contenido/contenido.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace AYLLU_ARCHIVO_PRUEBA {

namespace contenido = marlit_contenido;
using ayllu_prueba::Carpeta;
using ayllu_prueba::escribir;
using ayllu_prueba::leer;

// b3sum of "hola".
constexpr std::string_view kHola =
    "b8bd080c5eb13c87bc17cd165d5dda6e447b846dea22a987ea8f399e482a1e81";

ino_t nodo(const std::filesystem::path& ruta) {
  struct stat estado {};
  return ::stat(ruta.c_str(), &estado) == 0 ? estado.st_ino : 0;
}

TEST(Contenido, FilesUnderTheHashInAFolderItCreatesWithTheModeGiven) {
  const Carpeta carpeta;
  const auto dentro = carpeta / "a" / "b";
  const auto hash = contenido::guardar(dentro, base::as_bytes("hola"), 0600);
  ASSERT_TRUE(hash.has_value()) << archivo::display(hash.error());
  EXPECT_EQ(contenido::ruta_de(dentro, *hash), dentro / kHola);
  EXPECT_EQ(leer(dentro / kHola), "hola");
  EXPECT_EQ(std::filesystem::status(dentro / kHola).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const auto leido = contenido::leer(dentro, *hash);
  ASSERT_TRUE(leido.has_value());
  EXPECT_EQ(base::as_text(*leido), "hola");
}

TEST(Contenido, ASoundFileStaysAndAnAlteredOneIsReportedThenReplaced) {
  const Carpeta carpeta;
  const auto hash = *contenido::guardar(carpeta.ruta(), base::as_bytes("hola"), 0644);
  const auto ruta = contenido::ruta_de(carpeta.ruta(), hash);
  const ino_t primero = nodo(ruta);
  ASSERT_TRUE(contenido::guardar(carpeta.ruta(), base::as_bytes("hola"), 0644).has_value());
  EXPECT_EQ(nodo(ruta), primero);

  escribir(ruta, "HOLA");
  const auto alterado = contenido::leer(carpeta.ruta(), hash);
  ASSERT_FALSE(alterado.has_value());
  EXPECT_TRUE(alterado.error().alterado);
  EXPECT_EQ(alterado.error().archivo.ruta, ruta);
  EXPECT_EQ(contenido::guardar(carpeta.ruta(), base::as_bytes("hola"), 0644), hash);
  EXPECT_EQ(leer(ruta), "hola");
}

TEST(Contenido, AMissingContentIsTheFilesError) {
  const Carpeta carpeta;
  const auto hash = *contenido::guardar(carpeta.ruta(), base::as_bytes("hola"), 0644);
  std::filesystem::remove(contenido::ruta_de(carpeta.ruta(), hash));
  const auto leido = contenido::leer(carpeta.ruta(), hash);
  ASSERT_FALSE(leido.has_value());
  EXPECT_FALSE(leido.error().alterado);
  EXPECT_EQ(leido.error().archivo.causa, std::error_code(ENOENT, std::system_category()));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
