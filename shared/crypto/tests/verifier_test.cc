#include <ayllu_prueba/llenos.h>
#include <crypto/verifier.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::par;

// A batch with valid checks, a changed message, a key of another pair, a key that is not a
// point and repeats, in the order a caller might hand them over.
struct Batch {
  std::vector<std::string> messages;
  std::vector<crypto::Verifier::Check> checks;

  Batch() {
    const auto a = par<crypto::KeyPair>(1);
    const auto b = par<crypto::KeyPair>(2);
    crypto::PublicKey not_a_point;
    not_a_point.fill(0xff);
    for (int i = 0; i < 40; ++i) messages.push_back("mensaje " + std::to_string(i));
    for (int i = 0; i < 40; ++i) {
      const auto& signer = i % 3 == 0 ? b : a;
      crypto::Verifier::Check check{signer.public_key(), base::as_bytes(messages[i]),
                                    signer.sign(base::as_bytes(messages[i]))};
      if (i % 5 == 1) check.message = base::as_bytes(messages[(i + 1) % 40]);
      if (i % 7 == 2) check.public_key = i % 3 == 0 ? a.public_key() : b.public_key();
      if (i % 11 == 3) check.public_key = not_a_point;
      checks.push_back(check);
    }
    // Repeats of earlier checks, good and bad.
    checks.push_back(checks[0]);
    checks.push_back(checks[1]);
    checks.push_back(checks[3]);
    checks.push_back(checks[0]);
  }
};

TEST(Verifier, BatchVerdictsAreThoseOfVerifyWithAnyNumberOfThreads) {
  const Batch batch;
  std::vector<crypto::Verifier::Verdict> expected;
  for (const auto& c : batch.checks)
    expected.push_back(crypto::verify(c.public_key, c.message, c.signature));
  ASSERT_TRUE(expected[0].has_value());
  ASSERT_EQ(expected[1].error(), crypto::VerifyError::InvalidSignature);
  ASSERT_EQ(expected[3].error(), crypto::VerifyError::InvalidPublicKey);

  for (size_t threads : {1u, 2u, 8u}) {
    crypto::Verifier verifier(threads);
    EXPECT_EQ(verifier.threads(), threads);
    EXPECT_EQ(verifier.verify_all(batch.checks), expected) << threads;
    // The four repeats are answered from the first checks.
    EXPECT_EQ(verifier.checks_made(), batch.checks.size() - 4) << threads;
  }
}

TEST(Verifier, SameBytesAreCheckedOnceWithinOneVerifier) {
  const auto a = par<crypto::KeyPair>(1);
  const std::string message = "acta";
  const crypto::Signature signature = a.sign(base::as_bytes(message));

  crypto::Verifier verifier(1);
  EXPECT_TRUE(verifier.verify(a.public_key(), base::as_bytes(message), signature));
  EXPECT_TRUE(verifier.verify(a.public_key(), base::as_bytes(message), signature));
  EXPECT_EQ(verifier.checks_made(), 1u);

  // A batch after single checks reuses them too.
  const crypto::Verifier::Check same{a.public_key(), base::as_bytes(message), signature};
  EXPECT_TRUE(verifier.verify_all(std::span(&same, 1)).front().has_value());
  EXPECT_EQ(verifier.checks_made(), 1u);

  // One byte of message, signature or key apart is another check, with its own verdict.
  const std::string longer = message + "!";
  EXPECT_EQ(verifier.verify(a.public_key(), base::as_bytes(longer), signature).error(),
            crypto::VerifyError::InvalidSignature);
  crypto::Signature changed = signature;
  changed[40] ^= 1;
  EXPECT_FALSE(verifier.verify(a.public_key(), base::as_bytes(message), changed));
  crypto::PublicKey other = a.public_key();
  other[0] ^= 1;
  EXPECT_FALSE(verifier.verify(other, base::as_bytes(message), signature));
  // The empty message and a message of one zero byte are different checks.
  const base::Bytes zero = {0};
  const crypto::Signature over_empty = a.sign({});
  EXPECT_TRUE(verifier.verify(a.public_key(), {}, over_empty));
  EXPECT_FALSE(verifier.verify(a.public_key(), zero, over_empty));
  EXPECT_EQ(verifier.checks_made(), 6u);

  // Kept verdicts belong to their verifier: a new one checks again.
  crypto::Verifier next(1);
  EXPECT_TRUE(next.verify(a.public_key(), base::as_bytes(message), signature));
  EXPECT_EQ(next.checks_made(), 1u);
}

TEST(Verifier, RangesCoverEveryIndexOnce) {
  for (size_t threads : {1u, 8u}) {
    for (size_t count : {0u, 1u, 2u, 1000u}) {
      crypto::Verifier verifier(threads);
      std::vector<std::atomic<int>> seen(count);
      verifier.for_ranges(count, [&](size_t begin, size_t end) {
        ASSERT_LE(begin, end);
        for (size_t i = begin; i < end; ++i) ++seen[i];
      });
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(seen[i], 1) << threads << " " << i;
    }
  }
}

// A process forked from one whose checks ran on threads checks its own batches all the same,
// as the tests that act as another user do: the pool's threads did not come across the fork,
// and a batch handed to the pool would wait for them for ever.
TEST(Verifier, AForkedProcessChecksItsBatches) {
  const Batch batch;
  const auto expected = crypto::Verifier(8).verify_all(batch.checks);
  for (int round = 0; round < 8; ++round) {
    // Each time right after a batch on the pool, whose threads may still be winding down.
    EXPECT_EQ(crypto::Verifier(8).verify_all(batch.checks), expected);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      crypto::Verifier verifier(8);
      ::_exit(verifier.verify_all(batch.checks) == expected ? 0 : 1);
    }
    // The bound only tells a child that waits for ever from a slow one.
    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      FAIL() << "the forked process never finished its batch";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// CTest runs this with the setting at 1 and at 8; run by hand without it, any count of
// one or more is the machine's.
TEST(Verifier, ThreadsFollowTheSetting) {
  EXPECT_EQ(crypto::Verifier(0).threads(), 1u);
  EXPECT_EQ(crypto::Verifier().threads(), crypto::signature_threads());
  const char* setting = std::getenv("AYLLU_HILOS_FIRMA");
  if (setting != nullptr && std::string_view(setting) == "1") {
    EXPECT_EQ(crypto::signature_threads(), 1u);
  } else if (setting != nullptr && std::string_view(setting) == "8") {
    EXPECT_EQ(crypto::signature_threads(), 8u);
  } else {
    EXPECT_GE(crypto::signature_threads(), 1u);
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
