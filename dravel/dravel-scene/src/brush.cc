/*
 * Builds blobs, immutable shared bytes paired with an id from a process-wide atomic counter that
 * starts at 1.
 */
#include "dravel_scene/brush.h"

#include <atomic>

namespace dravel_scene {
namespace {
std::uint64_t next_blob_id() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

Blob::Blob() : Blob(std::vector<std::uint8_t>{}) {}
Blob::Blob(std::vector<std::uint8_t> bytes)
    : bytes_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))),
      id_(next_blob_id()) {}
// A null pointer becomes an empty vector.
Blob::Blob(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
    : bytes_(bytes ? std::move(bytes) : std::make_shared<const std::vector<std::uint8_t>>()),
      id_(next_blob_id()) {}

// The new bytes keep this blob's id, so an equal id does not prove equal contents.
Blob Blob::replaced(std::vector<std::uint8_t> bytes) const {
  return Blob(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), id_);
}

}  // namespace dravel_scene
