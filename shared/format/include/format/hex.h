// The hexadecimal text of byte strings now lives in base/hex.h; this name stays only while
// the callers above move to it.
#pragma once

#include <base/hex.h>

namespace format {
namespace hex = base::hex;
}  // namespace format
