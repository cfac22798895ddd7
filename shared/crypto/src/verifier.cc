#include <base/entorno.h>
#include <crypto/random.h>
#include <crypto/verifier.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <pthread.h>
#include <sodium.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "sodium_ready.h"

namespace crypto {

namespace {

constexpr size_t kMostThreads = 256;

// The pool's threads do not come across a fork: in the child the pool's state may be held by
// threads that are gone, and a batch handed to it would wait for ever. A process forked from
// one that may have used the pool makes its checks in the caller's thread.
std::atomic<bool> forked{false};

void watch_forks() {
  static const int watched = ::pthread_atfork(nullptr, nullptr, [] { forked.store(true); });
  (void)watched;
}

size_t cores() {
  const int count = tbb::info::default_concurrency();
  return count > 0 ? static_cast<size_t>(count) : 1;
}

size_t threads_from_environment() {
  const std::optional<std::string> text = base::entorno::variable("AYLLU_HILOS_FIRMA");
  if (!text) return cores();
  const std::string_view value(*text);
  size_t threads = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), threads);
  if (error != std::errc() || end != value.data() + value.size() || threads < 1 ||
      threads > kMostThreads) {
    return cores();
  }
  return threads;
}

// What a check is kept under: a keyed BLAKE2b-256 digest of its bytes. The key is drawn per
// verifier, so nobody who writes the signatures can aim two checks at one digest or many
// checks at one bucket.
using Digest = base::ByteArray<32>;

// The kept verdicts: an open-addressing table of digests, probed linearly from the
// digest's first bytes, at most half full. It holds hundreds of thousands of checks in one
// load, so it keeps them in one array rather than one allocation each.
class Kept {
 public:
  // The verdict slot of `digest`, and whether it was added now with `code`. Slots stay where
  // they are until the table grows, which `reserve` does ahead of a batch.
  std::pair<uint8_t*, bool> try_emplace(const Digest& digest, uint8_t code) {
    if (2 * (size_ + 1) > slots_.size()) grow(size_ + 1);
    Slot& slot = slots_[index_of(digest)];
    if (slot.used) return {&slot.code, false};
    slot = {digest, code, true};
    ++size_;
    return {&slot.code, true};
  }

  const uint8_t* find(const Digest& digest) const {
    if (slots_.empty()) return nullptr;
    const Slot& slot = slots_[index_of(digest)];
    return slot.used ? &slot.code : nullptr;
  }

  // Room for `more` checks with no growth in between.
  void reserve(size_t more) {
    if (2 * (size_ + more) > slots_.size()) grow(size_ + more);
  }

 private:
  struct Slot {
    Digest digest{};
    uint8_t code = 0;
    bool used = false;
  };

  // The slot holding `digest`, or the empty one where it would go.
  size_t index_of(const Digest& digest) const {
    const size_t mask = slots_.size() - 1;
    size_t at;
    std::memcpy(&at, digest.data(), sizeof at);
    for (at &= mask; slots_[at].used && slots_[at].digest != digest; at = (at + 1) & mask) {
    }
    return at;
  }

  void grow(size_t count) {
    size_t capacity = slots_.empty() ? 64 : slots_.size();
    while (capacity < 2 * count) capacity *= 2;
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.used) slots_[index_of(slot.digest)] = slot;
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
};

// Verdicts are kept as one byte: 0 valid, otherwise the error's index plus one.
constexpr uint8_t kPending = 0xff;

uint8_t code_of(const Verifier::Verdict& verdict) {
  return verdict ? 0 : static_cast<uint8_t>(static_cast<uint8_t>(verdict.error()) + 1);
}

Verifier::Verdict verdict_of(uint8_t code) {
  if (code == 0) return {};
  return std::unexpected(static_cast<VerifyError>(code - 1));
}

}  // namespace

size_t signature_threads() {
  static const size_t threads = threads_from_environment();
  return threads;
}

struct Verifier::State {
  size_t threads = 1;
  std::optional<tbb::task_arena> arena;  // made on the first batch that needs threads
  base::ByteArray<crypto_generichash_KEYBYTES> key{};
  Kept kept;
  size_t checks_made = 0;

  Digest digest_of(const PublicKey& public_key, base::ByteView message,
                   const Signature& signature) const {
    crypto_generichash_state hasher;
    crypto_generichash_init(&hasher, key.data(), key.size(), sizeof(Digest));
    // The key and the signature have fixed lengths, so the message is what remains.
    crypto_generichash_update(&hasher, public_key.data(), public_key.size());
    crypto_generichash_update(&hasher, signature.data(), signature.size());
    crypto_generichash_update(&hasher, message.data(), message.size());
    Digest digest;
    crypto_generichash_final(&hasher, digest.data(), digest.size());
    return digest;
  }
};

Verifier::Verifier(size_t threads) : state_(std::make_unique<State>()) {
  watch_forks();
  state_->threads = threads < 1 ? 1 : (threads > kMostThreads ? kMostThreads : threads);
  ensure_sodium();
  random_bytes(state_->key);
}

Verifier::~Verifier() = default;
Verifier::Verifier(Verifier&&) noexcept = default;
Verifier& Verifier::operator=(Verifier&&) noexcept = default;

size_t Verifier::threads() const { return state_->threads; }

size_t Verifier::checks_made() const { return state_->checks_made; }

void Verifier::for_ranges(size_t count, const std::function<void(size_t begin, size_t end)>& body) {
  if (count == 0) return;
  if (state_->threads == 1 || count == 1 || forked.load()) {
    body(0, count);
    return;
  }
  if (!state_->arena) state_->arena.emplace(static_cast<int>(state_->threads));
  state_->arena->execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, count),
        [&](const tbb::blocked_range<size_t>& range) { body(range.begin(), range.end()); });
  });
}

std::vector<Verifier::Verdict> Verifier::verify_all(std::span<const Check> checks) {
  std::vector<Digest> digests(checks.size());
  for_ranges(checks.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i)
      digests[i] = state_->digest_of(checks[i].public_key, checks[i].message, checks[i].signature);
  });

  // In order, so that the first of two equal checks is the one made. A check met for the
  // first time is kept as pending until it is made; the table has room for the whole batch,
  // so no slot moves while the batch holds on to it.
  std::vector<uint8_t*> slots(checks.size());
  std::vector<size_t> to_make;
  state_->kept.reserve(checks.size());
  for (size_t i = 0; i < checks.size(); ++i) {
    const auto [slot, fresh] = state_->kept.try_emplace(digests[i], kPending);
    slots[i] = slot;
    if (fresh) to_make.push_back(i);
  }

  for_ranges(to_make.size(), [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) {
      const Check& check = checks[to_make[k]];
      *slots[to_make[k]] =
          code_of(crypto::verify(check.public_key, check.message, check.signature));
    }
  });
  state_->checks_made += to_make.size();

  std::vector<Verdict> verdicts;
  verdicts.reserve(checks.size());
  for (const uint8_t* slot : slots) verdicts.push_back(verdict_of(*slot));
  return verdicts;
}

Verifier::Verdict Verifier::verify(const PublicKey& public_key, base::ByteView message,
                                   const Signature& signature) {
  const Digest digest = state_->digest_of(public_key, message, signature);
  if (const uint8_t* kept = state_->kept.find(digest)) return verdict_of(*kept);
  const Verdict verdict = crypto::verify(public_key, message, signature);
  ++state_->checks_made;
  state_->kept.try_emplace(digest, code_of(verdict));
  return verdict;
}

}  // namespace crypto
