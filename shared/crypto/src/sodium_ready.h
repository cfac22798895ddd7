// libsodium's one-time start, shared by the parts of this library that call it.
#pragma once

namespace crypto {

// Starts libsodium on the first call and does nothing after; aborts when it cannot start.
void ensure_sodium();

}  // namespace crypto
