// Whatever decodes must encode back to the bytes it came from, or to a shorter canonical
// form that decodes to the same value (varints may arrive longer than needed).
#pragma once

#include <base/bytes.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ormelan_fuzz {

template <typename Value, typename Deserializar>
void ida_y_vuelta(base::ByteView input, const Value& value, const base::Bytes& out,
                  Deserializar&& deserializar) {
  if (out.size() <= input.size() && std::equal(out.begin(), out.end(), input.begin())) return;
  auto again = deserializar(base::ByteView(out));
  if (!again || !(*again == value)) {
    std::fprintf(stderr, "record changed on the way back\n");
    std::abort();
  }
}

}  // namespace ormelan_fuzz
