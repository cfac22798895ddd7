#include <base/hex.h>
#include <gtest/gtest.h>
#include <ormelan_core/voto.h>

#include "comunidad.h"
#include "vectores.h"

namespace ormelan_core::voto {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::lleno;
using prueba::par;

const Hash kPropuesta = lleno(0x33);
const base::ByteArray<32> kSal = lleno(0x44);

TEST(Voto, HashedFormsMatchTheHandBuiltVectors) {
  EXPECT_EQ(base::hex::encode(canonico_voto(kPropuesta, Sentido::EnContra)),
            vectores::kVotoEnContra);
  const auto votante = par<kelmo_core::Keypair>(2);
  const auto preimagen = preimagen_secreta(kPropuesta, votante.identity_id(), Sentido::Abstencion);
  EXPECT_EQ(preimagen[64], 0x03);
  EXPECT_EQ(base::hex::encode(comprometer(preimagen, kSal)), vectores::kCompromiso);
  EXPECT_EQ(Compromiso::depositar(votante, kPropuesta, Sentido::Abstencion, kSal).compromiso,
            comprometer(preimagen, kSal));
  // Each direction is its index plus one.
  for (auto [sentido, byte] :
       {std::pair{Sentido::AFavor, 1}, {Sentido::EnContra, 2}, {Sentido::Abstencion, 3}}) {
    base::Bytes bytes(kPropuesta.begin(), kPropuesta.end());
    bytes.push_back(static_cast<uint8_t>(byte));
    EXPECT_EQ(canonico_voto(kPropuesta, sentido), format::cable::hash(bytes));
  }
}

TEST(Votacion, EmptyBoxesCountNothing) {
  const std::vector<IdentityId> elegibles = {par<kelmo_core::Keypair>(1).identity_id()};
  EXPECT_EQ(Votacion{Abierta{}}.escrutar(kPropuesta, elegibles), Escrutinio{});
  EXPECT_EQ(Votacion{Secreta{}}.escrutar(kPropuesta, elegibles), Escrutinio{});
}

TEST(Votacion, OpenBallotsCountTheFirstValidBallotOfEachEligibleVoter) {
  const auto a = par<kelmo_core::Keypair>(1), b = par<kelmo_core::Keypair>(2),
             c = par<kelmo_core::Keypair>(3), ausente = par<kelmo_core::Keypair>(4);
  const std::vector<IdentityId> elegibles = {a.identity_id(), b.identity_id(), c.identity_id()};
  Sufragio roto = Sufragio::emitir(b, kPropuesta, Sentido::EnContra);
  roto.firmas.signatures[0].signature[0] ^= 1;
  // A ballot signed by another key under b's name.
  Sufragio ajeno = Sufragio::emitir(c, kPropuesta, Sentido::EnContra);
  ajeno.votante = b.identity_id();
  const Votacion votacion{Abierta{{
      Sufragio::emitir(a, kPropuesta, Sentido::AFavor),
      Sufragio::emitir(a, kPropuesta, Sentido::EnContra),      // repeated: not counted
      roto,                                                    // broken: not counted
      ajeno,                                                   // not b's signature
      Sufragio::emitir(b, kPropuesta, Sentido::Abstencion),    // b's first valid one counts
      Sufragio::emitir(ausente, kPropuesta, Sentido::AFavor),  // not eligible
  }}};
  EXPECT_EQ(votacion.escrutar(kPropuesta, elegibles), (Escrutinio{1, 0, 1, 4}));
  // Under another proposal every ballot is invalid.
  EXPECT_EQ(votacion.escrutar(lleno(0x34), elegibles), (Escrutinio{0, 0, 0, 6}));
}

TEST(Votacion, SecretBallotsNeedTheirOwnValidOpening) {
  const auto a = par<kelmo_core::Keypair>(1), b = par<kelmo_core::Keypair>(2),
             c = par<kelmo_core::Keypair>(3), d = par<kelmo_core::Keypair>(5);
  const std::vector<IdentityId> elegibles = {a.identity_id(), b.identity_id(), c.identity_id(),
                                             d.identity_id()};
  const auto sal_b = lleno(0x45);
  Secreta secreta;
  secreta.compromisos = {
      Compromiso::depositar(a, kPropuesta, Sentido::EnContra, kSal),
      Compromiso::depositar(b, kPropuesta, Sentido::AFavor, sal_b),
      Compromiso::depositar(c, kPropuesta, Sentido::AFavor, kSal),
      Compromiso::depositar(d, kPropuesta, Sentido::AFavor, kSal),
  };
  // d's envelope re-signed by another key: opened but not valid.
  secreta.compromisos[3].firmas =
      Compromiso::depositar(c, kPropuesta, Sentido::AFavor, kSal).firmas;
  secreta.aperturas = {
      {b.identity_id(), Sentido::EnContra, sal_b},  // wrong direction: passed over
      {a.identity_id(), Sentido::EnContra, kSal},   // opens a's envelope
      {b.identity_id(), Sentido::AFavor, sal_b},    // opens b's envelope
      {a.identity_id(), Sentido::AFavor, sal_b},    // wrong salt and direction for c
      {d.identity_id(), Sentido::AFavor, kSal},     // opens d's (badly signed) envelope
  };
  // c has no opening of its own: the opening under a's id never opens c's envelope.
  EXPECT_EQ(Votacion{secreta}.escrutar(kPropuesta, elegibles), (Escrutinio{1, 1, 0, 2}));

  // One opening opens every envelope that carries the same commitment; the second counts
  // as a repeat.
  Secreta doble;
  doble.compromisos = {secreta.compromisos[0], secreta.compromisos[0]};
  doble.aperturas = {{a.identity_id(), Sentido::EnContra, kSal}};
  EXPECT_EQ(Votacion{doble}.escrutar(kPropuesta, elegibles), (Escrutinio{0, 1, 0, 1}));
}

TEST(Votacion, ReadsWhatItWritesAndRefusesUnknownIndices) {
  const auto a = par<kelmo_core::Keypair>(1);
  const std::vector<Votacion> votaciones = {
      Votacion{Abierta{{Sufragio::emitir(a, kPropuesta, Sentido::Abstencion)}}},
      Votacion{Secreta{{Compromiso::depositar(a, kPropuesta, Sentido::EnContra, kSal)},
                       {{a.identity_id(), Sentido::EnContra, kSal}}}},
  };
  for (const Votacion& v : votaciones) {
    format::compact::Writer writer;
    format::compact::escribir(writer, v);
    const base::Bytes bytes = writer.data();
    format::compact::Reader reader(bytes);
    EXPECT_EQ(format::compact::leer<Votacion>(reader), v);
  }
  const base::Bytes otra_urna = {0x02, 0x00};
  format::compact::Reader urna(otra_urna);
  EXPECT_EQ(format::compact::leer<Votacion>(urna).error(), format::compact::Error::UnknownVariant);
  // An open box with one ballot whose direction index is 3.
  format::compact::Writer caja;
  caja.variant(0);
  caja.length(1);
  caja.raw(a.identity_id().bytes());
  caja.u8(0x03);
  caja.u8(0x00);
  const base::Bytes sentido = std::move(caja).finish();
  format::compact::Reader lectura(sentido);
  EXPECT_EQ(format::compact::leer<Votacion>(lectura).error(),
            format::compact::Error::UnknownVariant);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace ormelan_core::voto
