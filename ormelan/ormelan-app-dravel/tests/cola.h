// A spawner for the tests: it keeps the jobs it is handed, to be run when the test says.
#pragma once

#include <gtest/gtest.h>
#include <ormelan_app/actualizar.h>

#include <utility>
#include <vector>

namespace ormelan_app::prueba {

struct Cola {
  std::vector<Trabajo> trabajos;

  Lanzador lanzador() {
    return [this](Trabajo trabajo) { trabajos.push_back(std::move(trabajo)); };
  }

  // Runs the one job queued, which must be the only one, and gives its message.
  Msg correr_unico() {
    EXPECT_EQ(trabajos.size(), 1u);
    if (trabajos.empty()) return msg::Recargar{};
    Trabajo trabajo = std::move(trabajos.front());
    trabajos.clear();
    return trabajo();
  }
};

}  // namespace ormelan_app::prueba
