/*
 * Checks the records' compact encodings and canonical hashes against the known answers read
 * through vectores.h, then checks that payloads, certificates and lists of heads survive a round
 * trip and that malformed bytes come back as errors. The act from acto_de_vectores serves both the
 * known-answer test and carga_de_cada_variante, whose payloads feed the round-trip and hostile
 * tests. Signatures are made over canonico, which leaves them out, so a record is filled in first
 * and signed last.
 */
#include <ayllu_prueba/llenos.h>
#include <gtest/gtest.h>
#include <marlit_core/tipos.h>

#include "vectores.h"

namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::lleno;

using namespace marlit_core;
using namespace marlit_core::tipos;

// The literal fields must match those behind the stored encoding and hash, so changing one here
// breaks the known answers. lugar and diferido stay unset.
Acto acto_de_vectores() {
  const auto& v = vectores::todos()["acto"];
  Acto acto;
  acto.libro = "asamblea";
  acto.tipo = "acta-asamblea";
  acto.contenido = vectores::arreglo(v["contenido"]);
  acto.momento = 1700000000;
  acto.referencias = {vectores::arreglo(v["referencia"])};
  return acto;
}

TEST(Tipos, ActKnownEncodingAndHash) {
  const auto& v = vectores::todos();
  const Acto acto = acto_de_vectores();
  const base::Bytes bytes = format::compact::serializar(acto);
  EXPECT_EQ(bytes, vectores::bytes(v["acto"]["codificacion"]));
  // Empty lugar and diferido close the act as two single zero bytes.
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[bytes.size() - 2], 0);
  EXPECT_EQ(bytes.back(), 0);
  EXPECT_EQ(acto.canonico(), vectores::arreglo(v["acto"]["canonico"]));

  // Here lugar and diferido are both set, the counterpart of the two zero bytes above.
  Acto diferido{"desk", "x", acto.contenido, 5, {}, acto.referencias[0], 300};
  EXPECT_EQ(format::compact::serializar(diferido),
            vectores::bytes(v["acto_diferido"]["codificacion"]));
  EXPECT_EQ(diferido.canonico(), vectores::arreglo(v["acto_diferido"]["canonico"]));
}

TEST(Tipos, DelegationKnownHash) {
  const auto& v = vectores::todos();
  Delegacion delegacion{
      vectores::arreglo(v["delegacion"]["funcionario"]), "asamblea", 100, 200, {}};
  // This checks the vector file, not the library. The 57 here and the 49 for the empty book below
  // differ by the 8 letters of "asamblea".
  EXPECT_EQ(v["delegacion"]["bytes"], 57);
  EXPECT_EQ(delegacion.canonico(), vectores::arreglo(v["delegacion"]["canonico"]));
  // The guardians' signatures are not covered.
  const Par guardian = Par::from_seed(lleno(7));
  const Hash antes = delegacion.canonico();
  // firmar runs on a copy, so delegacion stays unsigned and both hashes can be compared.
  Delegacion firmada = Delegacion(delegacion).firmar({&guardian, 1});
  ASSERT_EQ(firmada.firmas.size(), 1u);
  EXPECT_EQ(firmada.canonico(), antes);
  EXPECT_TRUE(verificar_hash(guardian.public_key(), antes, firmada.firmas[0].firma));

  Delegacion vacia{delegacion.funcionario, "", 0, UINT64_MAX, {}};
  EXPECT_EQ(v["delegacion_vacia"]["bytes"], 49);
  EXPECT_EQ(vacia.canonico(), vectores::arreglo(v["delegacion_vacia"]["canonico"]));
}

TEST(Tipos, HeadKnownHashIgnoresSignature) {
  const auto& v = vectores::todos()["cabeza"];
  Cabeza cabeza{"asamblea",
                3,
                vectores::arreglo(v["raiz"]),
                vectores::arreglo(v["log"]),
                1700000000,
                vectores::arreglo(vectores::todos()["gestion"]["llave"]),
                {}};
  EXPECT_EQ(v["bytes"], 121);
  EXPECT_EQ(cabeza.canonico(), vectores::arreglo(v["canonico"]));
  // The hash must not move when firma is filled, or a head could not be signed over its own
  // canonico.
  cabeza.firma.fill(0xAB);
  EXPECT_EQ(cabeza.canonico(), vectores::arreglo(v["canonico"]));
}

TEST(Tipos, SignedHeadOfAnEmptyBook) {
  const auto& v = vectores::todos()["libro_vacio"];
  const Par par = par_desde_semilla(vectores::arreglo(v["semilla"]));
  ASSERT_EQ(par.public_key(), vectores::arreglo(v["llave"]));
  Cabeza cabeza{"asamblea", 0, {}, {}, 1700000000, par.public_key(), {}};
  cabeza.firma = firmar_hash(par, cabeza.canonico());
  // The explicit 64 is needed because arreglo reads 32 bytes by default, half a signature.
  EXPECT_EQ(cabeza.firma, vectores::arreglo<64>(v["firma"]));
  // A list is its count followed by the heads' encodings, so one head gives a 1 and then that
  // head's bytes.
  EXPECT_EQ(serializar_cabezas({&cabeza, 1}), [&] {
    base::Bytes lista = {1};
    base::append(lista, vectores::bytes(v["codificacion"]));
    return lista;
  }());
}

// The index must equal the variant byte that opens the encoding, which the round-trip test
// compares. Anything above 2 gives a handover.
Carga carga_de_cada_variante(size_t indice) {
  const Par par = Par::from_seed(lleno(3));
  switch (indice) {
    case 0:
      return {Delegacion{lleno(1), "asamblea", 1, 2, {{lleno(2), {}}}}};
    case 1:
      return {Revocacion{lleno(1), "asamblea", 9, "nota ñ"}};
    case 2: {
      const Acto acto = acto_de_vectores();
      return {ActoAsentado{acto, par.public_key(), firmar_hash(par, acto.canonico())}};
    }
    default:
      // The signer is not one of the listed guardians: encoding does not judge authority, which is
      // left to replay.
      return {Traspaso::firmar({4, {lleno(5), lleno(6)}, 2, 77, lleno(8)}, {&par, 1})};
  }
}

TEST(Tipos, PayloadsRoundTripAndIgnoreTrailingBytes) {
  for (size_t i = 0; i < 4; ++i) {
    const Carga carga = carga_de_cada_variante(i);
    auto bytes = carga.serializar();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ((*bytes)[0], i);
    EXPECT_EQ(Carga::deserializar(*bytes), carga);
    // deserializar_con_resto must stop at the payload's end and hand back the two added bytes as
    // the rest.
    base::Bytes con_cola = *bytes;
    con_cola.push_back(0xEE);
    con_cola.push_back(0x01);
    auto con_resto = Carga::deserializar_con_resto(con_cola);
    ASSERT_TRUE(con_resto.has_value());
    EXPECT_EQ(con_resto->first, carga);
    EXPECT_EQ(con_resto->second.size(), 2u);
  }
}

TEST(Tipos, HostilePayloads) {
  base::Bytes delegacion = *carga_de_cada_variante(0).serializar();
  base::Bytes mal_utf8 = *carga_de_cada_variante(1).serializar();
  // Offset 34 is 1 variant byte, 32 key bytes and 1 length byte. 0x28 cannot continue the sequence
  // that 0xC3 opens.
  mal_utf8[34] = 0xC3;  // the first byte of the book's text, now a lone lead byte
  mal_utf8[35] = 0x28;
  base::Bytes conteo_enorme = {0x00};
  conteo_enorme.insert(conteo_enorme.end(), 32, 0);
  // An empty book, two zero limits, then a signature count of 4294967295 with nothing behind it.
  conteo_enorme.insert(conteo_enorme.end(), {0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x0f});
  const base::Bytes casos[] = {
      {0x04},
      {0x7f, 0x00},
      {},
      {0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
      base::Bytes(delegacion.begin(), delegacion.end() - 1),
      mal_utf8,
      conteo_enorme,
  };
  for (const base::Bytes& caso : casos) {
    auto carga = Carga::deserializar(caso);
    ASSERT_FALSE(carga.has_value()) << base::hex::encode(caso);
    EXPECT_EQ(display(carga.error()), "marlit::carga :: deserializacion fallida");
  }
  // Text that is not UTF-8 is refused on writing as well as on reading.
  Carga invalida{Revocacion{lleno(1), "\xff", 0, ""}};
  EXPECT_EQ(display(invalida.serializar().error()), "marlit::carga :: serializacion fallida");
}

TEST(Tipos, CertificateRoundTripAndBadStepByte) {
  Constancia constancia;
  constancia.libro = "asamblea";
  constancia.seq = 2;
  constancia.hoja = lleno(1);
  constancia.prueba.pasos = {{lleno(2), true}, {lleno(3), false}};
  constancia.cabeza = {"asamblea", 3, lleno(4), lleno(5), 6, lleno(7), {}};
  auto bytes = constancia.serializar();
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(Constancia::deserializar(*bytes), constancia);

  // The first step's side byte sits after libro (9), seq (1), hoja (32), count (1), sibling (32).
  base::Bytes mala = *bytes;
  // Proves that the offset, 75, lands on the side byte before it is replaced by 2, which is
  // neither false nor true.
  ASSERT_EQ(mala[9 + 1 + 32 + 1 + 32], 1);
  mala[9 + 1 + 32 + 1 + 32] = 2;
  EXPECT_EQ(display(Constancia::deserializar(mala).error()),
            "marlit::constancia :: deserializacion fallida");
  // The steps start at byte 43, so a cut at 50 ends inside the first sibling.
  mala.resize(50);
  EXPECT_EQ(display(Constancia::deserializar(mala).error()),
            "marlit::constancia :: deserializacion fallida");
}

TEST(Tipos, ListOfHeads) {
  EXPECT_EQ(serializar_cabezas({}), base::Bytes{0x00});
  EXPECT_TRUE(deserializar_cabezas(base::Bytes{0x00})->empty());
  std::vector<Cabeza> cabezas = {{"asamblea", 1, lleno(1), lleno(2), 3, lleno(4), {}},
                                 {"otro", 2, lleno(5), lleno(6), 7, lleno(8), {}}};
  base::Bytes bytes = serializar_cabezas(cabezas);
  bytes.push_back(0x55);
  EXPECT_EQ(deserializar_cabezas(bytes), cabezas);
  // The count promises five heads but a single byte follows.
  EXPECT_FALSE(deserializar_cabezas(base::Bytes{0x05, 0x00}).has_value());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
