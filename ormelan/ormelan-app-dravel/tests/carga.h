// What the tests of the program started many times share: the rounds asked for in the
// environment, and busy loops that keep every core loaded meanwhile.
#pragma once

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

namespace ormelan_app::prueba {

// The variable's whole number, or `si_no` when it is unset or not one.
inline int entero(const char* nombre, int si_no) {
  const char* valor = std::getenv(nombre);
  if (valor == nullptr) return si_no;
  int n = 0;
  const std::string_view texto(valor);
  const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
  return error == std::errc() && fin == texto.data() + texto.size() && n >= 0 ? n : si_no;
}

// Busy loops, `por_nucleo` for each core, from their making to their end.
class Carga {
 public:
  explicit Carga(int por_nucleo) {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency()) * por_nucleo;
    for (unsigned i = 0; i < n; ++i)
      hilos_.emplace_back([this] {
        while (!fin_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~Carga() {
    fin_ = true;
    for (std::thread& hilo : hilos_) hilo.join();
  }

 private:
  std::atomic<bool> fin_{false};
  std::vector<std::thread> hilos_;
};

}  // namespace ormelan_app::prueba
