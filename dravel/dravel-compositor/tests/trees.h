// Building small view trees in tests.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

namespace dravel_compositor::testing {

// The views, moved into a list of children.
template <typename First, typename... Rest>
std::vector<First> list(First first, Rest... rest) {
  static_assert((std::is_same_v<First, Rest> && ...));
  std::vector<First> out;
  out.reserve(1 + sizeof...(Rest));
  out.push_back(std::move(first));
  (out.push_back(std::move(rest)), ...);
  return out;
}

}  // namespace dravel_compositor::testing
