#include "dravel_entrada/rueda.h"

#include <gtest/gtest.h>

#include <thread>

namespace dravel_entrada {
namespace AYLLU_ARCHIVO_PRUEBA {

TEST(SentidoRueda, FromIdentifier) {
  struct Case {
    const char* id;
    std::optional<SentidoRueda> expected;
  };
  const Case cases[] = {
      {"natural", SentidoRueda::Natural},
      {"reverso", SentidoRueda::Natural},
      {"invertido", SentidoRueda::Natural},
      {"invertida", SentidoRueda::Natural},
      {"clasico", SentidoRueda::Clasico},
      {"clásico", SentidoRueda::Clasico},
      {"directo", SentidoRueda::Clasico},
      {"no-reverso", SentidoRueda::Clasico},
      {"no_reverso", SentidoRueda::Clasico},
      {"Natural", std::nullopt},
      {" natural", std::nullopt},
      {"natural ", std::nullopt},
      {"CLASICO", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(desde_id(c.id), c.expected) << '"' << c.id << '"';
}

TEST(PoliticaRueda, FlagsAreProcessWide) {
  EXPECT_EQ(politica_rueda(), std::make_pair(false, false));
  std::thread([] { fijar_politica_rueda(true, false); }).join();
  EXPECT_EQ(politica_rueda(), std::make_pair(true, false));
  fijar_politica_rueda(false, true);
  EXPECT_EQ(politica_rueda(), std::make_pair(false, true));
  fijar_politica_rueda(false, false);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_entrada
