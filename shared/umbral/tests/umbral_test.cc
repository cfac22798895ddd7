#include <crypto/ed25519.h>
#include <gtest/gtest.h>
#include <umbral/umbral.h>

#include <array>
#include <cstdint>
#include <vector>

namespace AYLLU_ARCHIVO_PRUEBA {

using Clave = std::array<uint8_t, 32>;

// A signature already checked: its key and whether it verified.
struct Firma {
  Clave clave;
  bool valida;
};

Clave clave(uint8_t last_byte) {
  Clave out{};
  out[31] = last_byte;
  return out;
}

const Clave kA = clave(1);
const Clave kB = clave(2);
const Clave kC = clave(3);

// Tallies and counts how often the caller's check ran.
struct Tally {
  umbral::Recuento recuento;
  size_t checks = 0;
};

Tally tally(const std::vector<Firma>& firmas,
            std::optional<std::vector<Clave>> permitidas = std::nullopt) {
  Tally out;
  auto verificar = [&out](const Firma& firma) {
    ++out.checks;
    return std::pair<Clave, bool>(firma.clave, firma.valida);
  };
  std::optional<std::span<const Clave>> lista;
  if (permitidas) lista = std::span<const Clave>(*permitidas);
  out.recuento = umbral::evaluar<Firma, Clave>(firmas, verificar, lista);
  return out;
}

umbral::Recuento counts(size_t validas, size_t invalidas, size_t distintas) {
  return {validas, invalidas, distintas};
}

TEST(Umbral, NoSignaturesCountNothing) {
  EXPECT_EQ(tally({}).recuento, counts(0, 0, 0));
  EXPECT_EQ(tally({}, std::vector<Clave>{kA}).recuento, counts(0, 0, 0));
}

struct Case {
  const char* name;
  std::vector<Firma> firmas;
  std::optional<std::vector<Clave>> permitidas;
  umbral::Recuento expected;
};

TEST(Umbral, Cases) {
  const std::vector<Case> cases = {
      {"one signer who signs three times counts once",
       {{kA, true}, {kA, true}, {kA, true}},
       std::nullopt,
       counts(3, 0, 1)},
      {"distinct signers", {{kA, true}, {kB, true}, {kC, true}}, std::nullopt, counts(3, 0, 3)},
      {"keys that differ in one byte are distinct signers",
       {{clave(1), true}, {clave(1), true}, {clave(0x81), true}},
       std::nullopt,
       counts(3, 0, 2)},
      {"a valid signer outside the allowed list is ignored",
       {{kA, true}},
       std::vector<Clave>{kB},
       counts(0, 0, 0)},
      {"the same signature with no list counts", {{kA, true}}, std::nullopt, counts(1, 0, 1)},
      {"an empty allowed list counts nothing",
       {{kA, true}, {kB, false}},
       std::vector<Clave>{},
       counts(0, 0, 0)},
      {"an invalid signature by an allowed key counts in invalidas only",
       {{kA, false}},
       std::vector<Clave>{kA},
       counts(0, 1, 0)},
      {"an invalid signature by a key outside the list counts nowhere",
       {{kA, false}},
       std::vector<Clave>{kB},
       counts(0, 0, 0)},
      {"an invalid signature by a valid signer adds no distinct signer",
       {{kA, true}, {kA, false}, {kB, false}},
       std::nullopt,
       counts(1, 2, 1)},
      {"repeated entries in the allowed list change nothing",
       {{kA, true}, {kB, true}},
       std::vector<Clave>{kA, kA, kA},
       counts(1, 0, 1)},
      {"a mix filtered by the list",
       {{kA, true}, {kC, true}, {kB, false}, {kA, true}, {kC, false}, {kB, true}},
       std::vector<Clave>{kB, kA},
       counts(3, 1, 2)},
  };
  for (const auto& c : cases) {
    const Tally result = tally(c.firmas, c.permitidas);
    EXPECT_EQ(result.recuento, c.expected) << c.name;
    // The check runs for every signature, filtered or not: there is no early exit.
    EXPECT_EQ(result.checks, c.firmas.size()) << c.name;
  }
}

// Callers pass a k-of-n check when distintas >= k.
TEST(Umbral, ThresholdIsMetByDistinctSigners) {
  const auto recuento = tally({{kA, true}, {kA, true}, {kA, true}}).recuento;
  EXPECT_FALSE(recuento.distintas >= 2);
  EXPECT_TRUE(recuento.distintas >= 1);
  const auto two = tally({{kA, true}, {kB, true}, {kC, false}}).recuento;
  EXPECT_TRUE(two.distintas >= 2);   // exactly at the threshold
  EXPECT_FALSE(two.distintas >= 3);  // one below
}

// The guardian-signature instance: the key is the Ed25519 public key and the check is
// the signature over a 32-byte hash. A key that is not a curve point only counts as invalid.
TEST(Umbral, GuardianSignaturesOverEd25519) {
  struct Guardian {
    crypto::PublicKey clave;
    crypto::Signature firma;
  };
  const crypto::Seed seed_one{1};
  const crypto::Seed seed_two{2};
  const auto one = crypto::KeyPair::from_seed(seed_one);
  const auto two = crypto::KeyPair::from_seed(seed_two);
  const std::array<uint8_t, 32> hash{0xaa};
  crypto::PublicKey not_a_point{};
  not_a_point[0] = 2;  // y = 2 is not the y of any point
  ASSERT_FALSE(crypto::is_curve_point(not_a_point));

  const std::vector<Guardian> firmas = {
      {one.public_key(), one.sign(hash)}, {one.public_key(), one.sign(hash)},
      {two.public_key(), one.sign(hash)},  // signed with the wrong key
      {not_a_point, two.sign(hash)},      {two.public_key(), two.sign(hash)},
  };
  auto verificar = [&](const Guardian& g) {
    return std::pair<crypto::PublicKey, bool>(g.clave,
                                              crypto::verify(g.clave, hash, g.firma).has_value());
  };
  const std::vector<crypto::PublicKey> guardianes = {one.public_key(), two.public_key()};
  EXPECT_EQ((umbral::evaluar<Guardian, crypto::PublicKey>(firmas, verificar)), counts(3, 2, 2));
  EXPECT_EQ((umbral::evaluar<Guardian, crypto::PublicKey>(
                firmas, verificar, std::span<const crypto::PublicKey>(guardianes))),
            counts(3, 1, 2));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
