// The checks on the application's road at every load: a community signature threshold
// check, and the verification of a genesis constitution, by community size.
#include <benchmark/benchmark.h>
#include <kelmo_ayllu/constitucion.h>

namespace {

std::vector<kelmo_core::Keypair> members(size_t count) {
  std::vector<kelmo_core::Keypair> out;
  for (size_t i = 0; i < count; ++i) {
    kelmo_core::Seed seed{};
    seed[0] = static_cast<uint8_t>(i);
    seed[1] = static_cast<uint8_t>(i >> 8);
    out.push_back(kelmo_core::Keypair::from_seed(seed));
  }
  return out;
}

void BM_VerifyThresholdIn(benchmark::State& state) {
  const auto keypairs = members(static_cast<size_t>(state.range(0)));
  std::vector<kelmo_core::IdentityId> allowed;
  for (const auto& keypair : keypairs) allowed.push_back(keypair.identity_id());
  const auto message = format::cable::hash(base::as_bytes("acta"));
  const auto multisig = kelmo_core::MultiSignature::create(keypairs, message);
  for (auto _ : state) {
    benchmark::DoNotOptimize(multisig.verify_threshold_in(message, allowed.size(), allowed));
  }
}
BENCHMARK(BM_VerifyThresholdIn)->Arg(1)->Arg(16)->Arg(128);

void BM_ActaConstitucionalVerificar(benchmark::State& state) {
  const auto keypairs = members(static_cast<size_t>(state.range(0)));
  kelmo_ayllu::Constitucion constitucion;
  for (const auto& keypair : keypairs) constitucion.miembros.push_back(keypair.identity_id());
  constitucion.umbral = constitucion.umbral_enmienda = constitucion.miembros.size();
  const auto acta = *kelmo_ayllu::ActaConstitucional::sellar(constitucion, keypairs);
  const base::Bytes stored = acta.serializar();
  for (auto _ : state) {
    auto decoded = kelmo_ayllu::ActaConstitucional::deserializar(stored);
    benchmark::DoNotOptimize(decoded->verificar());
  }
}
BENCHMARK(BM_ActaConstitucionalVerificar)->Arg(1)->Arg(16)->Arg(128);

}  // namespace
