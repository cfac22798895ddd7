// What a person reads holds no markup: no backtick, no "::" and no ".." range ("1..=2"); an
// ellipsis of three dots is words. The load's and the actions' notices may mark the command
// they name between a pair of backticks, which the screens take away, setting the command in
// the code face; a screen's own texts hold no marks at all.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ormelan_app::prueba {

enum class Ordenes : bool { Sin_marcas, Entre_comillas_invertidas };

inline testing::AssertionResult sin_marcas(std::string_view texto,
                                           Ordenes ordenes = Ordenes::Sin_marcas) {
  std::string limpio(texto);
  if (ordenes == Ordenes::Entre_comillas_invertidas) {
    size_t marcas = 0;
    for (char c : limpio) marcas += c == '`';
    if (marcas % 2 != 0)
      return testing::AssertionFailure() << "an unpaired backtick in «" << texto << "»";
    std::erase(limpio, '`');
  }
  if (limpio.find('`') != std::string::npos)
    return testing::AssertionFailure() << "a backtick in «" << texto << "»";
  if (limpio.find("::") != std::string::npos)
    return testing::AssertionFailure() << "\"::\" in «" << texto << "»";
  for (size_t at = limpio.find(".."); at != std::string::npos; at = limpio.find("..", at)) {
    size_t fin = at;
    while (fin < limpio.size() && limpio[fin] == '.') ++fin;
    if (fin - at == 2) return testing::AssertionFailure() << "a \"..\" range in «" << texto << "»";
    at = fin;
  }
  return testing::AssertionSuccess();
}

}  // namespace ormelan_app::prueba
