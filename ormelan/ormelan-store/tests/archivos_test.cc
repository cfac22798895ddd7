/*
 * Pins what un_componente takes as one path component: inner dots and UTF-8 pass, separators and
 * bare dot names fail.
 */
#include "../src/archivos.h"

#include <gtest/gtest.h>

namespace ormelan_store::archivos {
namespace {

TEST(Archivos, OnePathComponent) {
  for (std::string_view bueno : {"tiko", "..seed", "a.b", "\xc3\xb1"})
    EXPECT_TRUE(un_componente(bueno));
  // The explicit length 3 keeps the embedded null; without it the view would end at "a".
  const std::string_view malos[] = {"",     ".",    "..",  "a/b",
                                    "../x", "a\\b", "C:x", std::string_view("a\0b", 3)};
  for (std::string_view malo : malos) EXPECT_FALSE(un_componente(malo)) << malo;
}

}  // namespace
}  // namespace ormelan_store::archivos
