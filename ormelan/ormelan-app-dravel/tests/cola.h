// A spawner for the tests that keeps the jobs it is handed, to be run when the test says;
// and an environment variable set for the length of a test.
#pragma once

#include <gtest/gtest.h>
#include <ormelan_app/actualizar.h>

#include <cstdlib>
#include <optional>
#include <string>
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

// Sets an environment variable for the life of the value, then puts back what was there.
class Entorno {
 public:
  Entorno(const char* nombre, const std::string& valor) : nombre_(nombre) {
    if (const char* v = std::getenv(nombre)) antes_ = v;
    setenv(nombre, valor.c_str(), 1);
  }
  ~Entorno() {
    if (antes_)
      setenv(nombre_, antes_->c_str(), 1);
    else
      unsetenv(nombre_);
  }
  Entorno(const Entorno&) = delete;
  Entorno& operator=(const Entorno&) = delete;

 private:
  const char* nombre_;
  std::optional<std::string> antes_;
};

}  // namespace ormelan_app::prueba
