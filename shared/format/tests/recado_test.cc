#include <format/recado.h>
#include <gtest/gtest.h>

#include "record_vectors.h"

namespace AYLLU_ARCHIVO_PRUEBA {

using namespace format::recado;
using Variante = ErrorRecado::Variante;

CuerpoRecado body() {
  return CuerpoRecado{.version = 1,
                      .origen = record_vectors::hash_a(),
                      .destino = {Destino::Nombre{"buzon"}},
                      .tipo = "correo.enviar",
                      .carga = {'h', 'i'},
                      .numero = 9,
                      .referencia_a = std::nullopt,
                      .referencia_b = record_vectors::hash_b()};
}

TEST(Recado, BodyAndIdMatchTheHandBuiltBytes) {
  Recado recado{body(), {}};
  recado.firma.fill(0x33);
  const base::Bytes stored = recado.serializar().value();
  ASSERT_EQ(stored.size(), record_vectors::length("cuerpo_recado") + 64);
  EXPECT_EQ(record_vectors::hex(base::ByteView(stored).first(stored.size() - 64)),
            record_vectors::all()["cuerpo_recado"]["message"].get<std::string>());
  EXPECT_EQ(record_vectors::hex(recado.id().value()),
            record_vectors::all()["cuerpo_recado"]["hash"].get<std::string>());
  EXPECT_EQ(Recado::deserializar(stored).value(), recado);
}

TEST(Recado, IdIgnoresTheSignatureAndFollowsThePayload) {
  Recado a{body(), {}};
  Recado b = a;
  b.firma.fill(0xFF);
  EXPECT_EQ(a.id().value(), b.id().value());
  b.cuerpo.carga[0] ^= 1;
  EXPECT_NE(a.id().value(), b.id().value());
}

TEST(Recado, EveryDestinationRoundTrips) {
  for (const Destino& destino : {Destino{Destino::Clave{record_vectors::hash_b()}},
                                 Destino{Destino::Nombre{""}}, Destino{Destino::Ninguno{}}}) {
    Recado recado{body(), {}};
    recado.cuerpo.destino = destino;
    base::Bytes stored = recado.serializar().value();
    stored.push_back(0x42);  // ignored
    EXPECT_EQ(Recado::deserializar(stored).value(), recado);
  }
}

TEST(CuerpoRecado, ValidarRulesInOrder) {
  struct Case {
    uint8_t version;
    uint32_t numero;
    std::string tipo;
    std::optional<ErrorRecado> error;
  };
  const Case cases[] = {
      {1, 1, "a.b", std::nullopt},
      {1, 1, "a.b.c", std::nullopt},
      {1, 1, "a..", std::nullopt},
      {1, 1, "\xc3\xa9.x", std::nullopt},
      {1, 1, "ab", ErrorRecado{Variante::TipoMalFormado}},
      {1, 1, ".b", ErrorRecado{Variante::TipoMalFormado}},
      {1, 1, "a.", ErrorRecado{Variante::TipoMalFormado}},
      {1, 1, ".", ErrorRecado{Variante::TipoMalFormado}},
      {1, 1, "", ErrorRecado{Variante::TipoMalFormado}},
      {2, 0, "ab", ErrorRecado::version_desconocida(2)},
      {0, 1, "a.b", ErrorRecado::version_desconocida(0)},
      {1, 0, "ab", ErrorRecado{Variante::NumeroCero}},
  };
  for (const Case& c : cases) {
    CuerpoRecado cuerpo = body();
    cuerpo.version = c.version;
    cuerpo.numero = c.numero;
    cuerpo.tipo = c.tipo;
    const auto result = cuerpo.validar();
    ASSERT_EQ(result.has_value(), !c.error.has_value()) << c.tipo;
    // The writer writes what the reader then refuses with the same rule.
    const auto read = Recado::deserializar(Recado{cuerpo, {}}.serializar().value());
    ASSERT_EQ(read.has_value(), !c.error.has_value()) << c.tipo;
    if (c.error) {
      EXPECT_EQ(result.error(), *c.error) << c.tipo;
      EXPECT_EQ(read.error(), *c.error) << c.tipo;
    }
  }
}

TEST(Recado, HostileInputsGiveCodificacion) {
  const base::Bytes stored = Recado{body(), {}}.serializar().value();
  for (size_t cut = 0; cut < stored.size(); ++cut) {
    const auto read = Recado::deserializar(base::ByteView(stored).first(cut));
    ASSERT_FALSE(read.has_value()) << cut;
    EXPECT_EQ(read.error().variante, Variante::Codificacion) << cut;
  }
  base::Bytes bad_destination = stored;
  bad_destination[33] = 3;
  EXPECT_EQ(Recado::deserializar(bad_destination).error().variante, Variante::Codificacion);
  base::Bytes bad_utf8 = stored;
  bad_utf8[35] = 0xFF;  // inside the destination's name
  EXPECT_EQ(Recado::deserializar(bad_utf8).error().variante, Variante::Codificacion);

  CuerpoRecado unwritable = body();
  unwritable.tipo = "a.\xff";
  EXPECT_EQ(unwritable.id().error().variante, Variante::Codificacion);
  EXPECT_EQ((Recado{unwritable, {}}.serializar().error().variante), Variante::Codificacion);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
