#include <base/nombre.h>
#include <gtest/gtest.h>

#include <string_view>

namespace base::nombre {
namespace AYLLU_ARCHIVO_PRUEBA {

TEST(Nombre, AFileNameIsOneComponent) {
  for (std::string_view bueno : {"a", "..a", "a.", "a:b", "C:x", " ", "\xc3\xb1", "\xff"})
    EXPECT_TRUE(es_componente(bueno)) << bueno;
  for (std::string_view malo :
       {std::string_view(), std::string_view("."), std::string_view(".."), std::string_view("a/b"),
        std::string_view("/"), std::string_view("a\\b"), std::string_view("a\0b", 3)})
    EXPECT_FALSE(es_componente(malo)) << malo;
}

TEST(Nombre, TheStoresNamesAreOneComponentFreeOfColons) {
  for (std::string_view bueno : {"tiko", "..seed", "a.b", "\xc3\xb1"})
    EXPECT_TRUE(es_nombre_del_almacen(bueno));
  const std::string_view malos[] = {"",     ".",    "..",  "a/b",
                                    "../x", "a\\b", "C:x", std::string_view("a\0b", 3)};
  for (std::string_view malo : malos) EXPECT_FALSE(es_nombre_del_almacen(malo)) << malo;
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace base::nombre
