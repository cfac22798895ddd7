// The signed messages of capabilities, roots, key rotations and revocations, grants, epoch
// seals and manifest heads, against byte strings and signatures built independently
// (fixtures/make_record_vectors.py: by-hand layouts, OpenSSL signatures).
#include <ayllu_prueba/llenos.h>
#include <crypto/ed25519.h>
#include <format/agente.h>
#include <format/grafo.h>
#include <format/procedencia.h>
#include <format/tipos.h>
#include <format/unidad.h>
#include <gtest/gtest.h>

#include <functional>

#include "record_vectors.h"

namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::lleno;

using format::procedencia::Veredicto;

crypto::KeyPair key(const std::string& vector) {
  return crypto::KeyPair::from_seed(record_vectors::array<32>(vector, "seed"));
}

Veredicto ed25519(const base::ByteArray<32>& clave, base::ByteView mensaje,
                  const base::ByteArray<64>& firma) {
  const auto verdict = crypto::verify(clave, mensaje, firma);
  if (verdict) return Veredicto::Valida;
  return verdict.error() == crypto::VerifyError::InvalidPublicKey ? Veredicto::ClavePublicaInvalida
                                                                  : Veredicto::FirmaNoVerifica;
}

struct Built {
  std::string vector;
  base::Bytes message;
};

// Each message as this library builds it, beside the vector it must equal.
std::vector<Built> built_messages() {
  const auto a = record_vectors::hash_a();
  const auto b = record_vectors::hash_b();
  const auto key_a = record_vectors::array<32>("rotacion", "public_key");
  const auto key_b = crypto::KeyPair::from_seed(lleno(0x42)).public_key();
  auto bytes = [](auto array) { return base::Bytes(array.begin(), array.end()); };
  format::tipos::SelloEpoca sello{.epoca = 3,
                                  .gastado = 500,
                                  .cabeza = a,
                                  .entradas = 12,
                                  .ancla = b,
                                  .autor = key_a,
                                  .firma = {}};
  return {
      {"capacidad_258", bytes(format::grafo::mensaje_capacidad(a, 258))},
      {"capacidad_300", bytes(format::grafo::mensaje_capacidad(a, 300))},
      {"raiz_canal_demo",
       format::grafo::mensaje_a_firmar(base::as_bytes("canal-demo"), 1'700'000'000, b)},
      {"raiz_abc_1", format::grafo::mensaje_a_firmar(base::as_bytes("abc"), 1, {})},
      {"rotacion", bytes(format::grafo::mensaje_rotacion_clave(key_a, key_b, 77))},
      {"revocacion_sin_extra", format::grafo::mensaje_revocacion_clave(key_b, 3, 1234, {})},
      {"revocacion_con_extra", format::grafo::mensaje_revocacion_clave(key_b, 3, 1234, 99)},
      {"agente_a", format::agente::mensaje_concesion_agente("a", 1, "", 0, {})},
      {"agente_red",
       format::agente::mensaje_concesion_agente("red.nodo", 0x1FF, "asistente-ñ", 1000, 2000)},
      {"unidad_u", format::unidad::mensaje_concesion_unidad("u", 0, 5, 6)},
      {"unidad_7", format::unidad::mensaje_concesion_unidad("unidad-7", 6, 10, {})},
      {"sello_epoca", bytes(sello.mensaje())},
      {"manifiesto_firmado", bytes(a)},
  };
}

TEST(MensajesFirmados, MatchTheHandBuiltBytesAndLengths) {
  for (const Built& built : built_messages()) {
    EXPECT_EQ(built.message.size(), record_vectors::length(built.vector)) << built.vector;
    EXPECT_EQ(record_vectors::hex(built.message),
              record_vectors::all()[built.vector]["message"].get<std::string>())
        << built.vector;
  }
}

TEST(MensajesFirmados, KnownPrefixesAndEndings) {
  const base::Bytes raiz = format::grafo::mensaje_a_firmar(base::as_bytes("abc"), 1, {});
  EXPECT_EQ(record_vectors::hex(base::ByteView(raiz).first(11)), "6162630100000000000000");
  EXPECT_EQ(format::grafo::mensaje_a_firmar({}, 0, {}).size(), 40u);
  const auto capacidad = format::grafo::mensaje_capacidad({}, 258);
  EXPECT_EQ(record_vectors::hex(base::ByteView(capacidad).last(4)), "02010000");
  const base::Bytes sin = format::grafo::mensaje_revocacion_clave({}, 0, 0, {});
  EXPECT_EQ(sin.size(), 59u);
  EXPECT_EQ(sin.back(), 0x00);
  const base::Bytes con = format::grafo::mensaje_revocacion_clave({}, 0, 0, 1);
  EXPECT_EQ(con.size(), 67u);
  EXPECT_EQ(con[58], 0x01);
  const base::Bytes unidad = format::unidad::mensaje_concesion_unidad("u", 0, 5, 6);
  EXPECT_EQ(record_vectors::hex(base::ByteView(unidad).last(9)), "010600000000000000");
}

TEST(MensajesFirmados, SignaturesMatchOpenSslAndVerifyOnlyTheirOwnMessage) {
  std::vector<Built> signed_messages;
  for (const Built& built : built_messages()) {
    if (!record_vectors::all()[built.vector].contains("signature")) continue;
    const crypto::KeyPair pair = key(built.vector);
    const crypto::Signature firma = pair.sign(built.message);
    EXPECT_EQ(record_vectors::hex(firma),
              record_vectors::all()[built.vector]["signature"].get<std::string>())
        << built.vector;
    signed_messages.push_back(built);
  }
  ASSERT_GE(signed_messages.size(), 8u);
  for (const Built& signer : signed_messages) {
    const auto firma = record_vectors::array<64>(signer.vector, "signature");
    const auto clave = record_vectors::array<32>(signer.vector, "public_key");
    for (const Built& other : signed_messages) {
      const Veredicto verdict =
          format::procedencia::verificar_grant(clave, other.message, firma, ed25519);
      const bool same = signer.message == other.message;
      EXPECT_EQ(verdict, same ? Veredicto::Valida : Veredicto::FirmaNoVerifica)
          << signer.vector << " over " << other.vector;
    }
  }
}

TEST(Procedencia, ReportsTheVerifiersThreeOutcomes) {
  const crypto::KeyPair pair = key("agente_red");
  const base::Bytes mensaje = base::Bytes{1, 2, 3};
  const crypto::Signature firma = pair.sign(mensaje);
  EXPECT_EQ(format::procedencia::verificar_grant(pair.public_key(), mensaje, firma, ed25519),
            Veredicto::Valida);
  base::ByteArray<32> not_a_point{};
  not_a_point[0] = 2;  // y = 2 has no x on the curve
  ASSERT_FALSE(crypto::is_curve_point(not_a_point));
  EXPECT_EQ(format::procedencia::verificar_grant(not_a_point, mensaje, firma, ed25519),
            Veredicto::ClavePublicaInvalida);
  EXPECT_EQ(
      format::procedencia::verificar_grant(pair.public_key(), base::Bytes{1, 2}, firma, ed25519),
      Veredicto::FirmaNoVerifica);
}

TEST(ConcesionAgente, StoredFormAndTamperedFields) {
  const crypto::KeyPair pair = key("agente_red");
  format::agente::ConcesionAgente grant{.patron = "red.nodo",
                                        .permisos = 0x1FF,
                                        .agente = "asistente-ñ",
                                        .desde = 1000,
                                        .hasta = 2000,
                                        .clave = pair.public_key(),
                                        .firma = {}};
  grant.firma = pair.sign(grant.mensaje());
  EXPECT_EQ(record_vectors::hex(grant.serializar().value()),
            record_vectors::all()["agente_red"]["stored"].get<std::string>());
  auto check = [](const format::agente::ConcesionAgente& g) {
    return format::procedencia::verificar_grant(g.clave, g.mensaje(), g.firma, ed25519);
  };
  EXPECT_EQ(check(grant), Veredicto::Valida);
  const std::vector<std::function<void(format::agente::ConcesionAgente&)>> tamper = {
      [](auto& g) { g.patron = "red.nodx"; },
      [](auto& g) { g.permisos ^= 1; },
      [](auto& g) { g.agente = "asistente-n"; },
      [](auto& g) { g.desde += 1; },
      [](auto& g) { g.hasta = std::nullopt; },
      [](auto& g) { g.hasta = 2001; },
      [](auto& g) { g.clave = crypto::KeyPair::from_seed(lleno(7)).public_key(); },
  };
  for (size_t i = 0; i < tamper.size(); ++i) {
    format::agente::ConcesionAgente changed = grant;
    tamper[i](changed);
    EXPECT_EQ(check(changed), Veredicto::FirmaNoVerifica) << i;
  }
}

TEST(ConcesionUnidad, StoredFormAndTamperedFields) {
  const crypto::KeyPair pair = key("unidad_7");
  format::unidad::ConcesionUnidad grant{.unidad = "unidad-7",
                                        .permisos = 6,
                                        .desde = 10,
                                        .hasta = std::nullopt,
                                        .clave = pair.public_key(),
                                        .firma = {}};
  grant.firma = pair.sign(grant.mensaje());
  EXPECT_EQ(record_vectors::hex(grant.serializar().value()),
            record_vectors::all()["unidad_7"]["stored"].get<std::string>());
  auto check = [](const format::unidad::ConcesionUnidad& g) {
    return format::procedencia::verificar_grant(g.clave, g.mensaje(), g.firma, ed25519);
  };
  EXPECT_EQ(check(grant), Veredicto::Valida);
  const std::vector<std::function<void(format::unidad::ConcesionUnidad&)>> tamper = {
      [](auto& g) { g.unidad = "unidad-8"; },
      [](auto& g) { g.permisos = 7; },
      [](auto& g) { g.desde = 11; },
      [](auto& g) { g.hasta = 10; },
      [](auto& g) { g.clave = crypto::KeyPair::from_seed(lleno(7)).public_key(); },
  };
  for (size_t i = 0; i < tamper.size(); ++i) {
    format::unidad::ConcesionUnidad changed = grant;
    tamper[i](changed);
    EXPECT_EQ(check(changed), Veredicto::FirmaNoVerifica) << i;
  }
}

// An agent grant and a unit grant over look-alike fields never share a message, so a
// signature made for one kind cannot pass as the other.
TEST(Concesiones, KindsAreSeparatedByTheirTags) {
  const base::Bytes agente = format::agente::mensaje_concesion_agente("u", 0, "", 5, 6);
  const base::Bytes unidad = format::unidad::mensaje_concesion_unidad("u", 0, 5, 6);
  EXPECT_NE(agente, unidad);
  const crypto::KeyPair pair = key("unidad_7");
  EXPECT_EQ(ed25519(pair.public_key(), agente, pair.sign(unidad)), Veredicto::FirmaNoVerifica);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
