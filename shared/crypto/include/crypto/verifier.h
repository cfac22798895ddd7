// The signature checks of one operation (a load, a replay, a tally): spread across the
// machine's cores, and each distinct check made once.
//
// A verifier keeps the verdict of every check it makes, under the exact bytes of key,
// message and signature, and answers the same bytes again from what it kept. It belongs to
// one operation and is dropped with it, so no verdict outlives that operation: make a new
// one for every load, and never share one between operations that trust different inputs.
//
// A batch of checks runs across `threads()` threads; a verifier of one thread makes them
// one after another in the caller's thread. Every verdict is the one `verify` of
// crypto/ed25519.h gives, whatever the number of threads, so a caller that checks a batch
// ahead and then decides in order reports exactly what a single thread would.
//
// A verifier is used by one thread at a time; the threads it works with are its own.
#pragma once

#include <base/bytes.h>
#include <crypto/ed25519.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace crypto {

// The number of threads signature checks use, read once per process from the environment
// variable AYLLU_HILOS_FIRMA: a whole number from 1 (checks stay in the caller's thread) to
// 256. Unset, empty or anything else means one thread per core the process may run on.
size_t signature_threads();

class Verifier {
 public:
  using Verdict = std::expected<void, VerifyError>;

  struct Check {
    PublicKey public_key{};
    base::ByteView message;  // must stay valid during the call it is given to
    Signature signature{};
  };

  explicit Verifier(size_t threads = signature_threads());
  ~Verifier();
  Verifier(Verifier&&) noexcept;
  Verifier& operator=(Verifier&&) noexcept;

  size_t threads() const;

  // The verdicts of `checks`, in their order. Checks this verifier has made before, and
  // repeats within the batch, are not made again.
  std::vector<Verdict> verify_all(std::span<const Check> checks);
  Verdict verify(const PublicKey& public_key, base::ByteView message, const Signature& signature);

  // Calls `body` on consecutive ranges [begin, end) that together cover [0, count), on
  // this verifier's threads, and returns when all are done. `body` must be safe to run on
  // disjoint ranges at once. For the work callers do around a batch (digests, decoding).
  void for_ranges(size_t count, const std::function<void(size_t begin, size_t end)>& body);

  // How many signatures this verifier has verified; answers it kept are not counted.
  size_t checks_made() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace crypto
