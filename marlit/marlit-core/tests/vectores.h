// Known answers built by vectores.py with b3sum and openssl, read for the tests.
#pragma once

#include <base/hex.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace vectores {

inline const nlohmann::json& todos() {
  static const nlohmann::json datos = [] {
    std::ifstream in("tests/vectores.json");
    return nlohmann::json::parse(in);
  }();
  return datos;
}

template <size_t N = 32>
base::ByteArray<N> arreglo(const nlohmann::json& valor) {
  const base::Bytes bytes = *base::hex::decode(valor.get<std::string>());
  base::ByteArray<N> out{};
  std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
  return out;
}

inline base::Bytes bytes(const nlohmann::json& valor) {
  return *base::hex::decode(valor.get<std::string>());
}

}  // namespace vectores
