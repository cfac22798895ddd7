/*
 * Exercises the registry as a signed, hash-chained log: appending entries, anchoring heads,
 * rotating the chain key, rebuilding from entries and issuing certificates. Appending moves the
 * log forward, and anclar signs a head over the entries present at that moment, so a certificate
 * depends on the head it is asked under. Governance and the chain key in force are read back from
 * the log's own entries. The commitment and key derivation helpers are tested on their own.
 */
#include <gtest/gtest.h>
#include <marlit_core/registro.h>
#include <marlit_core/verify.h>

#include "libros.h"
#include "vectores.h"

namespace AYLLU_ARCHIVO_PRUEBA {

using namespace marlit_core;
using namespace libros;

TEST(Registro, ChainsEntriesFromZero) {
  Registro r = Registro::nuevo("asamblea", lleno(1));
  // The seed goes through par_desde_semilla, not the standard derivation, to give the chain key
  // that is recorded as the log's author.
  EXPECT_EQ(r.log.autor, par_desde_semilla(lleno(1)).public_key());
  EXPECT_EQ(r.delegar(par<Par>(2).public_key(), 0, 10), 0u);
  EXPECT_EQ(r.asentar(par<Par>(2), acto(5)), 1u);
  EXPECT_EQ(r.log.entradas[0].indice, 0u);
  // The first entry has no predecessor and carries the zero hash; the next one carries the hash of
  // the entry before it. Entry 1 verifies under the chain key although the act itself was made
  // with the official's pair.
  EXPECT_EQ(r.log.entradas[0].prev, Hash{});
  EXPECT_EQ(r.log.entradas[1].prev, r.log.entradas[0].hash());
  EXPECT_TRUE(r.log.entradas[1].verificar_firma(r.log.autor));
  EXPECT_EQ(r.cargas().size(), 2u);
  EXPECT_EQ(r.checkpoint().entradas, 2u);
  EXPECT_EQ(r.checkpoint().cabeza, r.log.entradas[1].hash());
}

TEST(Registro, SignedHeadOfAnEmptyBookIsTheKnownOne) {
  const auto& v = vectores::todos()["libro_vacio"];
  const Registro r = Registro::nuevo("asamblea", vectores::arreglo(v["semilla"]));
  const tipos::Cabeza cabeza = r.anclar(1700000000);
  EXPECT_EQ(cabeza.tamano, 0u);
  EXPECT_EQ(cabeza.raiz, Hash{});
  EXPECT_EQ(cabeza.cabeza_log, Hash{});
  // Comparing the whole encoding pins the field order and format as well as the values checked
  // above.
  format::compact::Writer writer;
  format::compact::escribir(writer, cabeza);
  EXPECT_EQ(writer.data(), vectores::bytes(v["codificacion"]));
}

TEST(Registro, KeyDerivations) {
  // One seed gives two unrelated keys depending on the derivation, so the two functions are not
  // interchangeable. The standard one returns an optional because it can refuse a seed.
  const Par hashed = par_desde_semilla(lleno(3));
  const auto estandar = par_desde_semilla_estandar(lleno(3));
  ASSERT_TRUE(estandar.has_value());
  EXPECT_NE(hashed.public_key(), estandar->public_key());
  EXPECT_EQ(estandar->public_key(), par<Par>(3).public_key());
  EXPECT_FALSE(par_desde_semilla_estandar(Semilla{}).has_value());
  const Hash h = format::cable::hash(base::as_bytes("h"));
  EXPECT_TRUE(verificar_hash(hashed.public_key(), h, firmar_hash(hashed, h)));
  EXPECT_FALSE(verificar_hash(hashed.public_key(), Hash{}, firmar_hash(hashed, h)));
  // A key filled with 0xff must give a plain false, the same answer as a signature checked against
  // another hash.
  Clave no_punto;
  no_punto.fill(0xff);
  EXPECT_FALSE(verificar_hash(no_punto, h, firmar_hash(hashed, h)));
}

TEST(Registro, RotationAndRebuilding) {
  Registro r = Registro::nuevo("asamblea", lleno(1));
  const Clave genesis = r.log.autor;
  const Par g = par<Par>(11);
  r.gestion_genesis({g.public_key()}, 1, 0, {&g, 1});
  const Par entrante = par_desde_semilla(lleno(2));
  gestion::Gestion nueva{1, {g.public_key()}, 1, 0, entrante.public_key()};

  // A handover that declares another key is refused and appends nothing.
  gestion::Gestion otra = nueva;
  otra.llave_cadena = par<Par>(9).public_key();
  EXPECT_EQ(
      display(r.traspasar_rotando_a(gestion::Traspaso::firmar(otra, {&g, 1}), entrante).error()),
      "el traspaso no declara la llave de cadena entrante");
  EXPECT_EQ(r.log.entradas.size(), 1u);

  // This overload takes a seed and derives the same pair as entrante, so the declared key matches.
  // The handover lands at index 1, right after the genesis governance, because the refused one
  // left no entry.
  auto posicion = r.traspasar_rotando(gestion::Traspaso::firmar(nueva, {&g, 1}), lleno(2));
  ASSERT_TRUE(posicion.has_value());
  EXPECT_EQ(*posicion, 1u);
  EXPECT_TRUE(r.log.entradas[1].verificar_firma(genesis));  // signed by the outgoing key
  // The handover is the last entry under the outgoing key; what is appended afterwards must verify
  // under the incoming one.
  r.anexar({tipos::Revocacion{par<Par>(20).public_key(), "asamblea", 0, ""}});
  EXPECT_TRUE(r.log.entradas[2].verificar_firma(entrante.public_key()));
  EXPECT_EQ(linaje_de_llaves(r.log), (std::vector<Clave>{genesis, entrante.public_key()}));
  EXPECT_EQ(llave_vigente_del_log(r.log), entrante.public_key());
  EXPECT_EQ(r.gestion_vigente(), nueva);

  // Rebuilding takes the genesis key but the seed of the key now in force. After the rotation that
  // seed is lleno(2), so the original lleno(1) is refused.
  EXPECT_TRUE(Registro::desde_entradas("asamblea", genesis, lleno(2), r.log.entradas));
  EXPECT_EQ(
      display(Registro::desde_entradas("asamblea", genesis, lleno(1), r.log.entradas).error()),
      "la semilla no corresponde a la llave de cadena vigente");

  // Declaring the current key again adds it to the lineage and changes nothing else.
  gestion::Gestion misma{2, {g.public_key()}, 1, 0, entrante.public_key()};
  r.traspasar(gestion::Traspaso::firmar(misma, {&g, 1}));
  EXPECT_EQ(linaje_de_llaves(r.log).size(), 3u);
  EXPECT_EQ(r.par.public_key(), entrante.public_key());
  // Verification has to follow the lineage, since entries 0 and 1 are signed by the genesis key
  // and the later ones by entrante.
  EXPECT_TRUE(verify::verificar_registro(r.log, "asamblea", {}).has_value());
}

TEST(Registro, GovernanceInForce) {
  Registro r = Registro::nuevo("asamblea", lleno(1));
  EXPECT_FALSE(r.gestion_vigente().has_value());
  r.gestion_genesis({par<Par>(11).public_key()}, 1, 0, {});
  // gestion_vigente reports the latest governance it can read without judging it: this one has no
  // guardians, threshold 0 and no signatures, and is still returned.
  gestion::Gestion invalida{7, {}, 0, 0, {}};
  r.traspasar({invalida, {}});
  r.anexar_bytes({0xff});  // unreadable payloads are skipped
  EXPECT_EQ(r.gestion_vigente(), invalida);
}

TEST(Registro, CertificatesUnderAHead) {
  Libro libro = gobernado(3);
  const Registro& r = libro.registro;
  // The genesis governance, the delegation and three acts make 5 entries, so positions 0 to 4
  // exist. The first head in libro.cabezas was anchored after the first act, when the log held 3.
  const tipos::Cabeza cabeza = r.anclar(500);
  EXPECT_EQ(cabeza.tamano, 5u);
  std::vector<Hash> hashes;
  for (const auto& e : r.log.entradas) hashes.push_back(e.hash());
  EXPECT_EQ(cabeza.raiz, merkle::raiz_merkle(hashes));
  EXPECT_TRUE(verificar_hash(cabeza.llave, cabeza.canonico(), cabeza.firma));

  // An issuer is bound to one registry and one head, and must give the same certificates as asking
  // the registry each time.
  const EmisorConstancias emisor(r, cabeza);
  for (uint64_t s = 0; s < 5; ++s) {
    auto c = r.constancia(s, cabeza);
    ASSERT_TRUE(c.has_value());
    // The certificate holds the entry's hash, and recomputar_raiz applies the leaf hash to it
    // before climbing the proof.
    EXPECT_EQ(c->hoja, hashes[s]);
    EXPECT_EQ(c->cabeza, cabeza);
    EXPECT_EQ(merkle::recomputar_raiz(c->hoja, c->prueba), cabeza.raiz);
    EXPECT_EQ(emisor.constancia(s), c);
  }
  EXPECT_FALSE(r.constancia(5, cabeza).has_value());
  EXPECT_FALSE(emisor.constancia(5).has_value());

  // An older head covers a prefix; a head larger than the log gives no certificate at all,
  // since none under it could verify.
  EXPECT_EQ(r.constancia(1, libro.cabezas[0])->prueba,
            *merkle::prueba_inclusion(std::span(hashes).first(3), 1));
  // Position 0 does exist in the log, so the refusal comes from the head claiming 9 entries where
  // there are 5.
  tipos::Cabeza inflada = cabeza;
  inflada.tamano = 9;
  EXPECT_FALSE(r.constancia(0, inflada).has_value());
  EXPECT_FALSE(EmisorConstancias(r, inflada).constancia(0).has_value());
}

TEST(Registro, Commitments) {
  const Hash sal = format::cable::hash(base::as_bytes("sal"));
  const Hash c = compromiso::comprometer(base::as_bytes("voto"), sal);
  // The commitment is the hash of the salt followed by the content, in that order. Opening needs
  // the same salt and content, so either one changed gives another hash.
  base::Bytes concatenado(sal.begin(), sal.end());
  base::append(concatenado, base::as_bytes("voto"));
  EXPECT_EQ(c, format::cable::hash(concatenado));
  EXPECT_TRUE(compromiso::abrir(c, base::as_bytes("voto"), sal));
  EXPECT_FALSE(compromiso::abrir(c, base::as_bytes("otro"), sal));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
