#include <ayllu_prueba/llenos.h>
#include <format/cable.h>
#include <format/tipos.h>
#include <gtest/gtest.h>

#include "record_vectors.h"

namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::lleno;

using namespace format::tipos;

template <typename Record>
void expect_round_trip(const Record& record) {
  base::Bytes stored = record.serializar().value();
  EXPECT_EQ(Record::deserializar(stored).value(), record);
  stored.insert(stored.end(), {0xde, 0xad, 0x00});
  EXPECT_EQ(Record::deserializar(stored).value(), record) << "trailing bytes are ignored";
}

// Every proper prefix of the stored form is refused with the record's decoding text.
template <typename Record>
void expect_every_cut_refused(const Record& record, std::string_view text) {
  const base::Bytes stored = record.serializar().value();
  for (size_t cut = 0; cut < stored.size(); ++cut) {
    const auto read = Record::deserializar(base::ByteView(stored).first(cut));
    ASSERT_FALSE(read.has_value()) << cut;
    EXPECT_EQ(display(read.error()), text) << cut;
  }
}

SelloEpoca seal() {
  return SelloEpoca{.epoca = 3,
                    .gastado = 500,
                    .cabeza = lleno(1),
                    .entradas = 12,
                    .ancla = lleno(2),
                    .autor = lleno(3),
                    .firma = {}};
}

SuperBloque superblock() {
  return SuperBloque{.marca = {'o', 's', 'k', 'e', 'l', 's', 'b', '1'},
                     .version = 0xFFFFFFFF,
                     .numero_a = 1,
                     .numero_b = UINT64_MAX,
                     .referencia_a = lleno(9),
                     .referencia_b = std::nullopt,
                     .numero_c = 300,
                     .numero_d = 0,
                     .sello = seal()};
}

Manifiesto manifest() {
  Manifiesto out;
  out.apps.push_back(EntradaApp{.nombre = "agenda-ñ",
                                .objeto = lleno(4),
                                .numero_a = 1,
                                .numero_b = 2,
                                .numero_c = 3,
                                .numero_d = 4,
                                .numero_e = 5,
                                .numero_f = UINT32_MAX,
                                .referencia = std::nullopt,
                                .permisos = 0x101,
                                .capacidad = lleno(5)});
  out.apps.push_back(EntradaApp{.nombre = "", .objeto = lleno(6)});
  out.referencia_b = lleno(7);
  return out;
}

Canal channel(std::string nombre) {
  return Canal{.version = 1,
               .nombre = std::move(nombre),
               .clave = lleno(8),
               .raices = {format::firma::RaizFirmada{1, lleno(1), {}},
                          format::firma::RaizFirmada{2, lleno(2), {}}}};
}

TEST(Tipos, RecordsRoundTrip) {
  expect_round_trip(Objeto{});
  expect_round_trip(Objeto{.datos = {0, 1, 2, 255}, .enlaces = {lleno(1), lleno(1)}});
  expect_round_trip(SuperBloque{});
  expect_round_trip(superblock());
  expect_round_trip(manifest());
  expect_round_trip(ManifiestoFirmado{lleno(1), lleno(2), {}});
  expect_round_trip(channel("canal-principal"));
  expect_round_trip(Configuracion{.version = 1, .numero = 65535, .bloque = {1, 2, 3}});
}

TEST(Tipos, CutsAreRefusedWithTheRecordsText) {
  expect_every_cut_refused(Objeto{.datos = {1, 2}, .enlaces = {lleno(1)}},
                           "objeto :: deserializacion fallida");
  expect_every_cut_refused(superblock(), "superbloque :: deserializacion fallida");
  expect_every_cut_refused(manifest(), "manifiesto :: deserializacion fallida");
  expect_every_cut_refused(ManifiestoFirmado{}, "manifiesto_firmado :: deserializacion fallida");
  expect_every_cut_refused(channel("c"), "canal :: deserializacion fallida");
  expect_every_cut_refused(Configuracion{}, "configuracion :: deserializacion fallida");
}

TEST(Tipos, KnownEncodings) {
  EXPECT_EQ(Objeto{}.serializar().value(), (base::Bytes{0x00, 0x00}));
  EXPECT_EQ(Manifiesto{}.serializar().value(), (base::Bytes{0x07, 0x00, 0x00, 0x00, 0x00}));
  const base::Bytes config = Configuracion{}.serializar().value();
  ASSERT_EQ(config.size(), 22u);
  EXPECT_EQ(config[0], 0x01);
  EXPECT_EQ(config[1], 0x00);
  EXPECT_EQ(config, [] {
    base::Bytes expected(22, 0);
    expected[0] = 1;
    return expected;
  }());

  // An object and its content address, laid out by hand and hashed with b3sum.
  const Objeto hand{.datos = {'x', 'y', 'z'},
                    .enlaces = {record_vectors::hash_a(), record_vectors::hash_b()}};
  const base::Bytes stored = hand.serializar().value();
  EXPECT_EQ(record_vectors::hex(stored), record_vectors::all()["objeto_xyz"]["message"]);
  EXPECT_EQ(record_vectors::hex(format::cable::hash(stored)),
            record_vectors::all()["objeto_xyz"]["hash"]);
}

TEST(Tipos, ChannelMatchesTheHandBuiltBytes) {
  const base::Bytes expected = record_vectors::bytes("canal_demo");
  const Canal read = Canal::deserializar(expected).value();
  EXPECT_EQ(read.nombre, "canal-demo");
  ASSERT_EQ(read.raices.size(), 1u);
  EXPECT_EQ(read.raices[0].timestamp, 1'700'000'000u);
  EXPECT_EQ(read.serializar().value(), expected);
}

TEST(Tipos, VersionsAreCheckedOnReadingOnly) {
  struct Case {
    base::Bytes stored;
    Error (*read)(base::ByteView);
    std::string_view text;
  };
  Manifiesto old = manifest();
  old.version = 6;
  Canal future = channel("c");
  future.version = 2;
  const Case cases[] = {
      {old.serializar().value(),
       [](base::ByteView b) { return Manifiesto::deserializar(b).error(); },
       "manifiesto :: version de format desconocida"},
      {future.serializar().value(), [](base::ByteView b) { return Canal::deserializar(b).error(); },
       "canal :: version de format desconocida"},
      {Configuracion{.version = 0}.serializar().value(),
       [](base::ByteView b) { return Configuracion::deserializar(b).error(); },
       "configuracion :: version de format desconocida"},
  };
  for (const Case& c : cases) EXPECT_EQ(display(c.read(c.stored)), c.text);
  // Superblocks carry any version and mark.
  SuperBloque odd = superblock();
  odd.version = 12345;
  expect_round_trip(odd);
}

// Stored bytes of a channel with the given version and name, written by hand so that the
// writer's own limit does not stand in the way.
base::Bytes stored_channel(uint8_t version, const std::string& nombre) {
  base::Bytes out;
  out.push_back(version);
  out.push_back(static_cast<uint8_t>(nombre.size()));
  for (char c : nombre) out.push_back(static_cast<uint8_t>(c));
  for (int i = 0; i < 32; ++i) out.push_back(0x11);
  out.push_back(0);
  return out;
}

TEST(Canal, NameLimitCountsBytes) {
  expect_round_trip(channel(std::string(64, 'n')));
  std::string two_byte;
  for (int i = 0; i < 32; ++i) two_byte += "ñ";
  ASSERT_EQ(two_byte.size(), 64u);
  expect_round_trip(channel(two_byte));

  const auto long_name = channel(std::string(65, 'n')).serializar();
  ASSERT_FALSE(long_name.has_value());
  EXPECT_EQ(display(long_name.error()), "canal :: nombre demasiado largo");
  const auto long_chars = channel(two_byte + "ñ").serializar();  // 33 characters, 66 bytes
  ASSERT_FALSE(long_chars.has_value());
  EXPECT_EQ(display(long_chars.error()), "canal :: nombre demasiado largo");

  const auto read_long = Canal::deserializar(stored_channel(1, std::string(65, 'n')));
  ASSERT_FALSE(read_long.has_value());
  EXPECT_EQ(display(read_long.error()), "canal :: nombre excede el techo");
  // The version is checked before the name.
  const auto read_both = Canal::deserializar(stored_channel(2, std::string(100, 'n')));
  ASSERT_FALSE(read_both.has_value());
  EXPECT_EQ(display(read_both.error()), "canal :: version de format desconocida");
}

TEST(Tipos, TextsThatAreNotUtf8AreNeitherWrittenNorRead) {
  const auto write = channel("\xff").serializar();
  ASSERT_FALSE(write.has_value());
  EXPECT_EQ(display(write.error()), "canal :: serializacion fallida");
  Manifiesto bad = manifest();
  bad.apps[1].nombre = "\xc3";
  EXPECT_EQ(display(bad.serializar().error()), "manifiesto :: serializacion fallida");

  const auto read = Canal::deserializar(stored_channel(1, "\xc3\x28"));
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(display(read.error()), "canal :: deserializacion fallida");
}

TEST(Configuracion, NumberIsAtMostThreeBytesAndSixteenBits) {
  base::Bytes stored{0x01, 0xFF, 0xFF, 0x03};  // 65535
  stored.insert(stored.end(), 20, 0);
  EXPECT_EQ(Configuracion::deserializar(stored).value().numero, 65535);
  stored[3] = 0x04;  // 65536 and above
  EXPECT_EQ(display(Configuracion::deserializar(stored).error()),
            "configuracion :: deserializacion fallida");
  stored[3] = 0x83;  // a fourth byte
  EXPECT_EQ(display(Configuracion::deserializar(stored).error()),
            "configuracion :: deserializacion fallida");
}

TEST(SuperBloque, OptionalByteOtherThanZeroOrOneIsRefused) {
  base::Bytes stored = SuperBloque{}.serializar().value();
  // marca (8), version, numero_a, numero_b, then referencia_a's tag.
  ASSERT_EQ(stored[11], 0x00);
  stored[11] = 0x02;
  EXPECT_EQ(display(SuperBloque::deserializar(stored).error()),
            "superbloque :: deserializacion fallida");
}

TEST(SelloEpoca, MessageAndHashMatchTheHandBuiltBytes) {
  SelloEpoca sello{.epoca = 3,
                   .gastado = 500,
                   .cabeza = record_vectors::hash_a(),
                   .entradas = 12,
                   .ancla = record_vectors::hash_b(),
                   .autor = record_vectors::array<32>("sello_epoca", "public_key"),
                   .firma = {}};
  const auto mensaje = sello.mensaje();
  ASSERT_EQ(mensaje.size(), record_vectors::length("sello_epoca"));
  EXPECT_EQ(record_vectors::hex(mensaje), record_vectors::all()["sello_epoca"]["message"]);
  EXPECT_EQ(record_vectors::hex(sello.hash()), record_vectors::all()["sello_epoca"]["hash"]);
  SelloEpoca other_signature = sello;
  other_signature.firma.fill(1);
  EXPECT_EQ(other_signature.hash(), sello.hash());
}

TEST(ClaseServicio, NamesAndBits) {
  struct Case {
    uint32_t bits;
    std::optional<std::string_view> nombre;
  };
  const Case cases[] = {
      {0x100, "dns"},         {0x200, "tls-certs"},       {0x400, "random"},    {0x800, "tz"},
      {0x1000, "syslog"},     {0x300, std::nullopt},      {0x80, std::nullopt}, {0, std::nullopt},
      {0x2000, std::nullopt}, {0x80000000, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nombre_de_clase_servicio(c.bits), c.nombre) << c.bits;
    if (c.nombre) {
      EXPECT_EQ(clase_servicio_desde_nombre(*c.nombre), c.bits);
    }
  }
  EXPECT_EQ(clase_servicio_desde_nombre("tls-certs"), 0x200u);
  EXPECT_EQ(clase_servicio_desde_nombre("DNS"), std::nullopt);
  EXPECT_EQ(clase_servicio_desde_nombre("dns "), std::nullopt);
  EXPECT_EQ(clase_servicio_desde_nombre(""), std::nullopt);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
