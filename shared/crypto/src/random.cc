#include <base/fatal.h>
#include <crypto/random.h>
#include <sys/random.h>

#include <cerrno>

namespace crypto {

std::expected<void, std::error_code> try_random_bytes(std::span<uint8_t> out) {
  size_t filled = 0;
  while (filled < out.size()) {
    ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::system_category()));
    }
    filled += static_cast<size_t>(got);
  }
  return {};
}

void random_bytes(std::span<uint8_t> out) {
  if (!try_random_bytes(out)) base::fatal("no se pudo leer el generador aleatorio del sistema");
}

}  // namespace crypto
