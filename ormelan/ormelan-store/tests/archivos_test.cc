#include "../src/archivos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "carpeta.h"

namespace ormelan_store::archivos {
namespace {

TEST(Archivos, OnePathComponent) {
  for (std::string_view bueno : {"tiko", "..seed", "a.b", "\xc3\xb1"})
    EXPECT_TRUE(un_componente(bueno));
  const std::string_view malos[] = {"",     ".",    "..",  "a/b",
                                    "../x", "a\\b", "C:x", std::string_view("a\0b", 3)};
  for (std::string_view malo : malos) EXPECT_FALSE(un_componente(malo)) << malo;
}

TEST(Archivos, WritesWholeWithTheGivenModeAndLeavesNoTemporaryFile) {
  const prueba::Carpeta carpeta;
  const auto destino = carpeta.path() / "secreto";
  prueba::escribir(destino, "viejo");
  const base::Bytes nuevo = {1, 2, 3};
  ASSERT_TRUE(escribir_entero(destino, nuevo, kSecreto));
  EXPECT_EQ(prueba::leer(destino), nuevo);
  struct stat estado {};
  ASSERT_EQ(::stat(destino.c_str(), &estado), 0);
  EXPECT_EQ(estado.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(carpeta.path()), {}), 1);

  // A target in a missing folder fails with the system's text and writes nothing.
  const auto fallo = escribir_entero(carpeta.path() / "no" / "x", nuevo, kPublico);
  EXPECT_EQ(fallo, std::unexpected(std::string("No such file or directory")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(carpeta.path()), {}), 1);
}

TEST(Archivos, ReadingAFolderFails) {
  const prueba::Carpeta carpeta;
  EXPECT_FALSE(leer_entero(carpeta.path()));
  EXPECT_FALSE(leer_entero(carpeta.path() / "falta"));
}

}  // namespace
}  // namespace ormelan_store::archivos
