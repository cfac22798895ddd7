#include <format/cable_puente.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <numeric>

#include "record_vectors.h"

namespace AYLLU_ARCHIVO_PRUEBA {

using namespace format::cable;
using Estado = ResultadoArmado::Estado;

base::Bytes message_of(size_t length) {
  base::Bytes out(length);
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return out;
}

base::Bytes header(uint16_t tipo, uint64_t id, uint16_t indice, uint16_t total,
                   size_t payload = 0) {
  base::Bytes out(kCabeceraPuente + payload, 0x5A);
  EXPECT_EQ(escribir_cabecera_puente(out, static_cast<uint8_t>(tipo), id, indice, total), 16u);
  out[2] = static_cast<uint8_t>(tipo >> 8);
  out[3] = static_cast<uint8_t>(tipo);
  return out;
}

TEST(Cabeceras, MatchTheHandBuiltBytes) {
  base::Bytes buffer(20, 0xCC);
  ASSERT_EQ(escribir_cabecera_puente(buffer, 2, 1, 3, 5), 16u);
  EXPECT_EQ(record_vectors::hex(base::ByteView(buffer).first(16)),
            record_vectors::all()["cabecera_puente"]["message"]);
  EXPECT_EQ(buffer[16], 0xCC);
  ASSERT_EQ(escribir_cabecera_cable(buffer, 9, 0x0102030405060708), 12u);
  EXPECT_EQ(record_vectors::hex(base::ByteView(buffer).first(12)),
            record_vectors::all()["cabecera_cable"]["message"]);

  base::Bytes short_buffer(15, 0xCC);
  EXPECT_EQ(escribir_cabecera_puente(short_buffer, 1, 1, 0, 1), std::nullopt);
  EXPECT_EQ(short_buffer, base::Bytes(15, 0xCC));
  base::Bytes shorter(11, 0xCC);
  EXPECT_EQ(escribir_cabecera_cable(shorter, 1, 1), std::nullopt);
  EXPECT_EQ(shorter, base::Bytes(11, 0xCC));
}

TEST(TrocearPuente, FragmentCountsAndPayloads) {
  struct Case {
    size_t length;
    std::optional<size_t> fragments;
    size_t last_payload;
  };
  const Case cases[] = {
      {0, 1, 0},       {1, 1, 1},          {1400, 1, 1400},           {1401, 2, 1},
      {2800, 2, 1400}, {89'600, 64, 1400}, {89'601, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const base::Bytes mensaje = message_of(c.length);
    const auto fragmentos = trocear_puente(2, 42, mensaje);
    ASSERT_EQ(fragmentos.has_value(), c.fragments.has_value()) << c.length;
    if (!fragmentos) continue;
    ASSERT_EQ(fragmentos->size(), *c.fragments) << c.length;
    EXPECT_EQ(fragmentos->back().size(), 16 + c.last_payload) << c.length;
    base::Bytes joined;
    for (size_t i = 0; i < fragmentos->size(); ++i) {
      const base::Bytes& f = (*fragmentos)[i];
      EXPECT_EQ(base::Bytes(f.begin(), f.begin() + 16),
                header(2, 42, static_cast<uint16_t>(i), static_cast<uint16_t>(*c.fragments)));
      joined.insert(joined.end(), f.begin() + 16, f.end());
    }
    EXPECT_EQ(joined, mensaje) << c.length;
  }
}

TEST(ArmadorPuente, ReassemblesWhatWasCut) {
  for (size_t length : {size_t{0}, size_t{1}, size_t{1400}, size_t{1401}, size_t{89'600}}) {
    const base::Bytes mensaje = message_of(length);
    const auto fragmentos = trocear_puente(3, 0xABCDEF, mensaje).value();
    ArmadorPuente armador;
    base::Bytes buffer(kMaximoMensajePuente, 0);
    for (size_t i = 0; i < fragmentos.size(); ++i) {
      const ResultadoArmado result = armador.absorber(fragmentos[i], buffer);
      if (i + 1 < fragmentos.size()) {
        ASSERT_EQ(result.estado, Estado::Parcial) << length << " " << i;
      } else {
        EXPECT_EQ(result, (ResultadoArmado{Estado::Completo, 3, 0xABCDEF, length}));
      }
    }
    EXPECT_FALSE(armador.activo);
    EXPECT_TRUE(std::equal(mensaje.begin(), mensaje.end(), buffer.begin())) << length;
  }
}

TEST(ArmadorPuente, BreaksInTheSequenceCancelTheMessage) {
  const auto fragmentos = trocear_puente(1, 5, message_of(3000)).value();  // 3 fragments
  base::Bytes buffer(4000);

  ArmadorPuente repeated;
  EXPECT_EQ(repeated.absorber(fragmentos[0], buffer).estado, Estado::Parcial);
  EXPECT_EQ(repeated.absorber(fragmentos[1], buffer).estado, Estado::Parcial);
  EXPECT_EQ(repeated.absorber(fragmentos[1], buffer).estado, Estado::Ignorado);
  EXPECT_FALSE(repeated.activo);
  EXPECT_EQ(repeated.absorber(fragmentos[2], buffer).estado, Estado::Ignorado);

  ArmadorPuente skipped;
  EXPECT_EQ(skipped.absorber(fragmentos[0], buffer).estado, Estado::Parcial);
  EXPECT_EQ(skipped.absorber(fragmentos[2], buffer).estado, Estado::Ignorado);

  ArmadorPuente no_start;
  EXPECT_EQ(no_start.absorber(fragmentos[1], buffer).estado, Estado::Ignorado);

  // A fragment of another id, kind or total cancels the message under way.
  const base::Bytes others[] = {header(1, 6, 1, 3, 10), header(2, 5, 1, 3, 10),
                                header(1, 5, 1, 4, 10)};
  for (const base::Bytes& other : others) {
    ArmadorPuente armador;
    EXPECT_EQ(armador.absorber(fragmentos[0], buffer).estado, Estado::Parcial);
    EXPECT_EQ(armador.absorber(other, buffer).estado, Estado::Ignorado);
    EXPECT_FALSE(armador.activo);
    EXPECT_EQ(armador.absorber(fragmentos[1], buffer).estado, Estado::Ignorado);
  }
}

TEST(ArmadorPuente, AFirstFragmentRestartsReassembly) {
  const auto first = trocear_puente(1, 5, message_of(3000)).value();
  const base::Bytes second_message = message_of(1500);
  const auto second = trocear_puente(2, 6, second_message).value();
  base::Bytes buffer(4000);
  ArmadorPuente armador;
  EXPECT_EQ(armador.absorber(first[0], buffer).estado, Estado::Parcial);
  EXPECT_EQ(armador.absorber(first[1], buffer).estado, Estado::Parcial);
  EXPECT_EQ(armador.absorber(second[0], buffer).estado, Estado::Parcial);
  EXPECT_EQ(armador.absorber(second[1], buffer), (ResultadoArmado{Estado::Completo, 2, 6, 1500}));
  EXPECT_TRUE(std::equal(second_message.begin(), second_message.end(), buffer.begin()));
}

TEST(ArmadorPuente, RefusedFragmentsLeaveTheMessageUnderWay) {
  const auto fragmentos = trocear_puente(1, 5, message_of(3000)).value();
  base::Bytes buffer(4000);
  base::Bytes as_header = fragmentos[1];
  as_header[0] = 'A';
  as_header[1] = 'S';
  const base::Bytes refused[] = {
      base::Bytes(fragmentos[1].begin(), fragmentos[1].begin() + 15),
      as_header,
      header(4, 5, 1, 3, 10),
      header(0, 5, 1, 3, 10),
      header(0x0101, 5, 1, 3, 10),
  };
  for (const base::Bytes& fragment : refused) {
    ArmadorPuente armador;
    EXPECT_EQ(armador.absorber(fragmentos[0], buffer).estado, Estado::Parcial);
    const ArmadorPuente before = armador;
    EXPECT_EQ(armador.absorber(fragment, buffer).estado, Estado::Ignorado);
    EXPECT_TRUE(armador.activo);
    EXPECT_EQ(armador.siguiente, before.siguiente);
    EXPECT_EQ(armador.recibidos, before.recibidos);
    EXPECT_EQ(armador.absorber(fragmentos[1], buffer).estado, Estado::Parcial);
  }
  // A total of 0 or above 64 is refused and cancels the message under way.
  for (uint16_t total : {uint16_t{0}, uint16_t{65}}) {
    ArmadorPuente armador;
    EXPECT_EQ(armador.absorber(fragmentos[0], buffer).estado, Estado::Parcial);
    EXPECT_EQ(armador.absorber(header(1, 5, 0, total, 10), buffer).estado, Estado::Ignorado);
    EXPECT_FALSE(armador.activo);
    EXPECT_EQ(armador.absorber(fragmentos[1], buffer).estado, Estado::Ignorado);
  }
}

TEST(ArmadorPuente, OverflowWritesNothing) {
  const base::Bytes mensaje = message_of(3000);
  const auto fragmentos = trocear_puente(1, 5, mensaje).value();
  base::Bytes buffer(2999, 0xEE);
  ArmadorPuente armador;
  EXPECT_EQ(armador.absorber(fragmentos[0], buffer).estado, Estado::Parcial);
  EXPECT_EQ(armador.absorber(fragmentos[1], buffer).estado, Estado::Parcial);
  EXPECT_EQ(armador.absorber(fragmentos[2], buffer).estado, Estado::Desborde);
  EXPECT_FALSE(armador.activo);
  EXPECT_TRUE(
      std::all_of(buffer.begin() + 2800, buffer.end(), [](uint8_t b) { return b == 0xEE; }));

  // A smaller buffer handed in mid-message is an overflow, not a write past its end.
  base::Bytes big(4000);
  base::Bytes tiny(10);
  ArmadorPuente shrinking;
  EXPECT_EQ(shrinking.absorber(fragmentos[0], big).estado, Estado::Parcial);
  EXPECT_EQ(shrinking.absorber(fragmentos[1], tiny).estado, Estado::Desborde);

  // The payload length is not checked against 1400: whatever follows the header is taken.
  base::Bytes large = header(1, 9, 0, 1, 2000);
  ArmadorPuente any;
  EXPECT_EQ(any.absorber(large, big), (ResultadoArmado{Estado::Completo, 1, 9, 2000}));
}

TEST(SolicitudPuente, WriteAndReadBack) {
  const base::Bytes cuerpo{0x00, 0x01, 0x02};
  const SolicitudPuente solicitud{.clase = 4, .primero = "get", .segundo = "ñ", .cuerpo = cuerpo};
  base::Bytes buffer(64, 0xCC);
  ASSERT_EQ(escribir_solicitud_puente(buffer, solicitud), 13u);
  EXPECT_EQ(record_vectors::hex(base::ByteView(buffer).first(13)),
            record_vectors::all()["solicitud"]["message"]);
  const auto read = leer_solicitud_puente(base::ByteView(buffer).first(13)).value();
  EXPECT_EQ(read.clase, 4);
  EXPECT_EQ(read.primero, "get");
  EXPECT_EQ(read.segundo, "ñ");
  EXPECT_TRUE(std::ranges::equal(read.cuerpo, cuerpo));
  EXPECT_EQ(read.primero.data(), reinterpret_cast<const char*>(buffer.data() + 3));  // a view

  base::Bytes exact(13, 0xCC);
  EXPECT_EQ(escribir_solicitud_puente(exact, solicitud), 13u);
  base::Bytes short_buffer(12, 0xCC);
  EXPECT_EQ(escribir_solicitud_puente(short_buffer, solicitud), std::nullopt);
  EXPECT_EQ(short_buffer, base::Bytes(12, 0xCC));
  const std::string too_long(65'536, 'x');
  base::Bytes huge(70'000, 0xCC);
  EXPECT_EQ(escribir_solicitud_puente(huge, {.clase = 1, .primero = too_long}), std::nullopt);
  EXPECT_EQ(escribir_solicitud_puente(huge, {.clase = 1, .segundo = too_long}), std::nullopt);
  EXPECT_EQ(huge, base::Bytes(70'000, 0xCC));
  const std::string longest(65'535, 'x');
  EXPECT_EQ(escribir_solicitud_puente(huge, {.clase = 1, .primero = longest}), 65'540u);
  EXPECT_EQ(leer_solicitud_puente(base::ByteView(huge).first(65'540)).value().primero.size(),
            65'535u);
  // The writer does not check the kind; the reader refuses it.
  EXPECT_EQ(escribir_solicitud_puente(buffer, {.clase = 0}), 5u);
  EXPECT_EQ(leer_solicitud_puente(base::ByteView(buffer).first(5)), std::nullopt);
}

TEST(SolicitudPuente, HostileInputsReadAsNone) {
  const base::Bytes good = record_vectors::bytes("solicitud");
  ASSERT_TRUE(leer_solicitud_puente(good).has_value());
  for (size_t cut = 0; cut < 10; ++cut) {  // every cut that ends inside a text or a length
    EXPECT_EQ(leer_solicitud_puente(base::ByteView(good).first(cut)), std::nullopt) << cut;
  }
  EXPECT_TRUE(leer_solicitud_puente(base::ByteView(good).first(10)).has_value());  // no body
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  };
  const Case cases[] = {
      {"kind 6", 0, 6},
      {"kind 0", 0, 0},
      {"bad UTF-8 in segundo", 9, 0xFF},
      {"bad UTF-8 in primero", 3, 0x80},
      {"L2 past the end", 7, 0xFF},
      {"L1 past the end", 1, 0x01},
  };
  for (const Case& c : cases) {
    base::Bytes bytes = good;
    bytes[c.at] = c.value;
    EXPECT_EQ(leer_solicitud_puente(bytes), std::nullopt) << c.what;
  }
}

TEST(RespuestaPuente, WriteReadAndHostileInputs) {
  const base::Bytes body = base::Bytes{'b', 'o', 'd', 'y'};
  base::Bytes buffer(10, 0xCC);
  ASSERT_EQ(escribir_respuesta_puente(buffer, {.codigo = 404, .texto = "no", .cuerpo = body}), 10u);
  EXPECT_EQ(record_vectors::hex(buffer), record_vectors::all()["respuesta"]["message"]);
  const auto read = leer_respuesta_puente(buffer).value();
  EXPECT_EQ(read.codigo, 404);
  EXPECT_EQ(read.texto, "no");
  EXPECT_TRUE(std::ranges::equal(read.cuerpo, body));
  for (size_t cut = 0; cut < 6; ++cut) {
    EXPECT_EQ(leer_respuesta_puente(base::ByteView(buffer).first(cut)), std::nullopt) << cut;
  }
  base::Bytes bad = buffer;
  bad[4] = 0xC3;
  EXPECT_EQ(leer_respuesta_puente(bad), std::nullopt);
  base::Bytes small(9, 0xCC);
  EXPECT_EQ(escribir_respuesta_puente(small, {.codigo = 404, .texto = "no", .cuerpo = body}),
            std::nullopt);
  EXPECT_EQ(small, base::Bytes(9, 0xCC));
}

TEST(ComponerRegistro, PadsToBlocksOf512) {
  struct Case {
    size_t length;
    size_t size;
  };
  for (const Case& c : {Case{0, 512}, Case{1, 512}, Case{508, 512}, Case{509, 1024},
                        Case{1020, 1024}, Case{1021, 1536}}) {
    const base::Bytes datos = message_of(c.length);
    const auto compuesto = componer_registro(datos);
    ASSERT_TRUE(compuesto) << c.length;
    const base::Bytes& registro = *compuesto;
    ASSERT_EQ(registro.size(), c.size) << c.length;
    const uint32_t n = registro[0] | registro[1] << 8 | registro[2] << 16 | registro[3] << 24;
    EXPECT_EQ(n, c.length);
    EXPECT_TRUE(std::equal(datos.begin(), datos.end(), registro.begin() + 4));
    EXPECT_TRUE(std::all_of(registro.begin() + 4 + c.length, registro.end(),
                            [](uint8_t b) { return b == 0; }));
  }
}

TEST(ComponerRegistro, RefusesDataWhoseLengthDoesNotFitFourBytes) {
  // Views over an inaccessible, unbacked mapping: any read of the data would fault, so a
  // refusal shows that the length is checked before anything is read or allocated.
  const size_t mapped = (size_t{1} << 32) + 4096;
  void* region =
      mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  const auto* data = static_cast<const uint8_t*>(region);
  for (size_t length : {size_t{1} << 32, (size_t{1} << 32) + 1, mapped}) {
    EXPECT_EQ(componer_registro(base::ByteView(data, length)), std::nullopt) << length;
  }
  munmap(region, mapped);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
