// Ed25519 verification of a signature over a 32-byte hash, the system's usual message:
// the system's check (libsodium's strict check, which decides a valid signature alone)
// beside the full check alone (the key's point decoding, then libcrypto), which decides
// whatever the strict check refuses.
#include <benchmark/benchmark.h>
#include <crypto/ed25519.h>

#include <cstdlib>

namespace {

template <auto check>
void verify_benchmark(benchmark::State& state) {
  const crypto::Seed seed{7};
  const auto pair = crypto::KeyPair::from_seed(seed);
  const base::ByteArray<32> message{1, 2, 3};
  const crypto::Signature signature = pair.sign(message);
  for (auto _ : state) {
    auto verified = check(pair.public_key(), message, signature);
    if (!verified) state.SkipWithError("the signature does not verify");
    benchmark::DoNotOptimize(verified);
  }
}

void BM_Ed25519Verify(benchmark::State& state) { verify_benchmark<crypto::verify>(state); }
BENCHMARK(BM_Ed25519Verify);

void BM_Ed25519VerifyReference(benchmark::State& state) {
  verify_benchmark<crypto::verify_full>(state);
}
BENCHMARK(BM_Ed25519VerifyReference);

void BM_Ed25519Sign(benchmark::State& state) {
  const crypto::Seed seed{7};
  const auto pair = crypto::KeyPair::from_seed(seed);
  const base::ByteArray<32> message{1, 2, 3};
  for (auto _ : state) benchmark::DoNotOptimize(pair.sign(message));
}
BENCHMARK(BM_Ed25519Sign);

}  // namespace
