#include <fork_proof/cable.h>
#include <fork_proof/monotonico.h>
#include <gtest/gtest.h>

#include "ayuda.h"

namespace fork_proof::cable {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayuda::hex;
using ayuda::lleno;
using ayuda::log_de;
using ayuda::texto;
using monotonico::CuentaSoberana;

const std::string kPrefijo = "(de)serializacion compacta: ";
const std::string kFinDeBuffer = "Hit the end of buffer, expected more data";

std::string hex_de(const EntradaFirmada& e) {
  // index varint (small), prev, payload length (small) and bytes, 64 as varint, signature.
  char index[3], length[3];
  std::snprintf(index, sizeof index, "%02x", static_cast<unsigned>(e.indice));
  std::snprintf(length, sizeof length, "%02x", static_cast<unsigned>(e.carga.size()));
  return index + hex(e.prev) + length + hex(e.carga) + "40" + hex(e.firma);
}

LogFirmado bifurcar(const LogFirmado& log, size_t at, uint8_t seed) {
  LogFirmado prefijo = log;
  prefijo.entradas.resize(at);
  Escritor otro = *Escritor::reanudar(lleno(seed), prefijo);
  otro.anexar(texto("otra"));
  return otro.log();
}

TEST(MirrorCable, LogFormIsTheMirrorLayout) {
  const LogFirmado log = log_de(1, 2);
  const base::Bytes bytes = exportar_log(log);
  EXPECT_EQ(hex(bytes), hex(log.autor) + "02" + hex_de(log.entradas[0]) + hex_de(log.entradas[1]));
  EXPECT_EQ(importar_log(bytes), log);

  // Nothing is verified on import: a broken log comes back as it is.
  LogFirmado roto = log;
  roto.entradas[1].prev = lleno(3);
  roto.entradas[0].firma[0] ^= 1;
  EXPECT_EQ(importar_log(exportar_log(roto)), roto);
}

TEST(MirrorCable, SignatureOfAnotherLengthIsRefused) {
  LogMirror mirror = LogMirror::de(log_de(1, 2));
  mirror.entradas[1].firma.pop_back();
  format::compact::Writer writer;
  format::compact::escribir(writer, mirror);
  const auto result = importar_log(writer.data());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), kPrefijo + "firma no es de 64 bytes");

  EntradaMirror larga = EntradaMirror::de_entrada(log_de(1, 1).entradas[0]);
  larga.firma.push_back(0);
  EXPECT_EQ(std::move(larga).a_entrada().error().texto, "firma no es de 64 bytes");
}

TEST(MirrorCable, ProofAndCheckpointRoundTrip) {
  const LogFirmado log = log_de(1, 3);
  const ForkProof prueba = *detectar_fork(log, bifurcar(log, 1, 1));
  const base::Bytes bytes = exportar_prueba(prueba);
  EXPECT_EQ(hex(bytes),
            hex(prueba.autor) + "01" + hex(prueba.prev) + hex_de(prueba.a) + hex_de(prueba.b));
  const auto importada = importar_prueba(bytes);
  ASSERT_TRUE(importada.has_value());
  EXPECT_EQ(*importada, prueba);
  EXPECT_TRUE(importada->verificar());

  const testigo::Checkpoint checkpoint{log.autor, 3, log.cabeza()};
  EXPECT_EQ(hex(checkpoint_a_bytes(checkpoint)), hex(log.autor) + "03" + hex(log.cabeza()));
  EXPECT_EQ(checkpoint_desde_bytes(checkpoint_a_bytes(checkpoint)), checkpoint);
}

// Every strict prefix of a record's bytes is refused as truncated, and bytes after a
// record are ignored.
template <typename Deserializar>
void expect_prefixes_truncated_and_suffix_ignored(const base::Bytes& bytes,
                                                  Deserializar deserializar) {
  for (size_t length = 0; length < bytes.size(); ++length) {
    auto result = deserializar(base::ByteView(bytes).first(length));
    ASSERT_FALSE(result.has_value()) << length;
    EXPECT_EQ(result.error().texto, kFinDeBuffer) << length;
  }
  base::Bytes longer = bytes;
  longer.push_back(0xff);
  longer.push_back(0x07);
  auto whole = deserializar(bytes);
  auto extended = deserializar(longer);
  ASSERT_TRUE(whole.has_value());
  ASSERT_TRUE(extended.has_value());
  EXPECT_EQ(*whole, *extended);
}

TEST(MirrorCable, DecodersRefuseTruncationAndIgnoreTrailingBytes) {
  const LogFirmado log = log_de(1, 2);
  expect_prefixes_truncated_and_suffix_ignored(exportar_log(log), importar_log);
  expect_prefixes_truncated_and_suffix_ignored(
      exportar_prueba(*detectar_fork(log, bifurcar(log, 0, 1))), importar_prueba);
  expect_prefixes_truncated_and_suffix_ignored(checkpoint_a_bytes({log.autor, 2, log.cabeza()}),
                                               checkpoint_desde_bytes);
  const SelloEpoca sello = CuentaSoberana::nueva(lleno(2), 1).sellar();
  const Peticion peticiones[] = {
      Peticion::publicar(log),
      {peticion::PedirCheckpoint{log.autor}},
      {peticion::PedirPrueba{log.autor}},
      {peticion::PublicarSello{sello}},
      {peticion::PedirSello{log.autor}},
  };
  for (const Peticion& p : peticiones) {
    EXPECT_EQ(Peticion::desde_bytes(p.a_bytes()), p);
    expect_prefixes_truncated_and_suffix_ignored(p.a_bytes(), Peticion::desde_bytes);
  }
  const Respuesta respuestas[] = {
      {respuesta::Veredicto{veredicto_wire::Nuevo{}}},
      {respuesta::Veredicto{veredicto_wire::SinNovedad{}}},
      {respuesta::Veredicto{veredicto_wire::Extendido{.nuevas = 300}}},
      {respuesta::Veredicto{veredicto_wire::Fork{}}},
      {respuesta::Veredicto{veredicto_wire::Invalido{}}},
      {respuesta::Checkpoint{}},
      {respuesta::Checkpoint{testigo::Checkpoint{log.autor, 2, log.cabeza()}}},
      {respuesta::Prueba{}},
      {respuesta::Prueba{base::Bytes{1, 2, 3}}},
      {respuesta::VeredictoSello{testigo::veredicto_sello::Retrocede{.antes = 9, .despues = 2}}},
      {respuesta::Sello{}},
      {respuesta::Sello{sello}},
      {respuesta::Error{"log ilegible: ñ"}},
  };
  for (const Respuesta& r : respuestas) {
    EXPECT_EQ(Respuesta::desde_bytes(r.a_bytes()), r);
    expect_prefixes_truncated_and_suffix_ignored(r.a_bytes(), Respuesta::desde_bytes);
  }
}

TEST(MirrorCable, DecodersRefuseOutOfRangeAndOverlongInput) {
  struct Case {
    const char* name;
    std::string hex;
    bool respuesta;
    std::string texto;
  };
  const std::string autor(64, '1');
  const std::string desconocido = "Deserialization failed";
  const std::string varint = "Found a varint that did not terminate within its maximum length";
  const Case cases[] = {
      {"request index 5", "05" + autor, false, desconocido},
      {"request index 200", "c801" + autor, false, desconocido},
      {"request overlong index", "ffffffffff01", false, varint},
      {"request overlong publish length", "00ffffffffffffffffffff01", false, varint},
      {"response index 6", "06", true, desconocido},
      {"log verdict index 5", "0005", true, desconocido},
      {"seal verdict index 7", "0307", true, desconocido},
      {"checkpoint marker 2", "0102", true,
       "Found an optional value whose marker was neither 0 nor 1"},
      {"seal marker 7", "0407", true, "Found an optional value whose marker was neither 0 nor 1"},
      {"error text not UTF-8", "0502c328", true, "Tried to parse invalid utf-8"},
      {"error text longer than the input", "05ff01", true, kFinDeBuffer},
  };
  for (const Case& c : cases) {
    const base::Bytes bytes = ayuda::bytes(c.hex);
    const std::string texto = c.respuesta ? Respuesta::desde_bytes(bytes).error().texto
                                          : Peticion::desde_bytes(bytes).error().texto;
    EXPECT_EQ(texto, c.texto) << c.name;
  }
  // An entry count larger than the bytes left is refused before anything is allocated.
  const base::Bytes huge = ayuda::bytes(std::string(64, '2') + "ffffffffffffffff7f");
  EXPECT_EQ(importar_log(huge).error().texto, kFinDeBuffer);
  const base::Bytes overlong_index =
      ayuda::bytes(std::string(64, '2') + "01" + "ffffffffffffffffff7f");
  EXPECT_EQ(importar_log(overlong_index).error().texto, varint);
  const base::Bytes checkpoint_overlong =
      ayuda::bytes(std::string(64, '2') + "ffffffffffffffffff02");
  EXPECT_EQ(checkpoint_desde_bytes(checkpoint_overlong).error().texto, varint);
}

TEST(MirrorServidor, PublishingLogs) {
  Servidor servidor;
  const LogFirmado log = log_de(1, 3);
  auto veredicto = [&](const LogFirmado& l) {
    const Respuesta r = servidor.atender(Peticion::publicar(l));
    return std::get<respuesta::Veredicto>(r.valor).veredicto;
  };
  EXPECT_EQ(veredicto(log), VeredictoWire(veredicto_wire::Nuevo{}));
  EXPECT_EQ(veredicto(log), VeredictoWire(veredicto_wire::SinNovedad{}));
  EXPECT_EQ(veredicto(log_de(1, 5)), VeredictoWire(veredicto_wire::Extendido{.nuevas = 2}));
  LogFirmado roto = log_de(1, 6);
  roto.entradas[5].firma[0] ^= 1;
  EXPECT_EQ(veredicto(roto), VeredictoWire(veredicto_wire::Invalido{}));
  EXPECT_EQ(servidor.testigo().log(log.autor)->entradas.size(), 5u);

  const Respuesta checkpoint = servidor.atender({peticion::PedirCheckpoint{log.autor}});
  EXPECT_EQ(std::get<respuesta::Checkpoint>(checkpoint.valor).checkpoint,
            (testigo::Checkpoint{log.autor, 5, log_de(1, 5).cabeza()}));
  const Respuesta ninguno = servidor.atender({peticion::PedirCheckpoint{lleno(4)}});
  EXPECT_FALSE(std::get<respuesta::Checkpoint>(ninguno.valor).checkpoint.has_value());

  servidor.atender(Peticion::publicar(log_de(2, 0)));
  const Respuesta vacio = servidor.atender({peticion::PedirCheckpoint{log_de(2, 0).autor}});
  EXPECT_EQ(std::get<respuesta::Checkpoint>(vacio.valor).checkpoint,
            (testigo::Checkpoint{log_de(2, 0).autor, 0, Hash{}}));
}

TEST(MirrorServidor, ForksAreStoredAndHandedOut) {
  Servidor servidor;
  const LogFirmado log = log_de(1, 4);
  servidor.atender(Peticion::publicar(log));
  const Respuesta sin_prueba = servidor.atender({peticion::PedirPrueba{log.autor}});
  EXPECT_FALSE(std::get<respuesta::Prueba>(sin_prueba.valor).prueba.has_value());

  const LogFirmado bifurcado = bifurcar(log, 2, 1);
  const Respuesta fork = servidor.atender(Peticion::publicar(bifurcado));
  EXPECT_EQ(std::get<respuesta::Veredicto>(fork.valor).veredicto,
            VeredictoWire(veredicto_wire::Fork{}));
  EXPECT_EQ(*servidor.testigo().log(log.autor), log);

  const Respuesta prueba = servidor.atender({peticion::PedirPrueba{log.autor}});
  const auto& bytes = std::get<respuesta::Prueba>(prueba.valor).prueba;
  ASSERT_TRUE(bytes.has_value());
  const auto importada = importar_prueba(*bytes);
  ASSERT_TRUE(importada.has_value());
  EXPECT_EQ(*importada, *detectar_fork(log, bifurcado));
  EXPECT_TRUE(importada->verificar());

  // A later fork of the same author replaces the stored proof.
  servidor.atender(Peticion::publicar(bifurcar(log, 3, 1)));
  EXPECT_EQ(servidor.pruebas().at(log.autor).indice, 3u);
  EXPECT_EQ(servidor.pruebas().size(), 1u);
}

TEST(MirrorServidor, UnreadableLogsAnswerWithAnError) {
  Servidor servidor;
  auto error = [&](base::Bytes bytes) {
    const Respuesta r = servidor.atender({peticion::Publicar{std::move(bytes)}});
    return std::get<respuesta::Error>(r.valor).texto;
  };
  EXPECT_EQ(error({}), "log ilegible: " + kPrefijo + kFinDeBuffer);
  LogMirror mirror = LogMirror::de(log_de(1, 1));
  mirror.entradas[0].firma.resize(63);
  format::compact::Writer writer;
  format::compact::escribir(writer, mirror);
  EXPECT_EQ(error(writer.data()), "log ilegible: " + kPrefijo + "firma no es de 64 bytes");
  EXPECT_TRUE(servidor.testigo().logs().empty());
}

TEST(MirrorServidor, PublishingSeals) {
  using namespace testigo::veredicto_sello;
  Servidor servidor;
  CuentaSoberana cuenta = CuentaSoberana::nueva(lleno(3), 0);
  const SelloEpoca primero = cuenta.sellar();
  cuenta.gastar(4);
  const SelloEpoca segundo = cuenta.sellar();
  auto veredicto = [&](const SelloEpoca& s) {
    const Respuesta r = servidor.atender({peticion::PublicarSello{s}});
    return std::get<respuesta::VeredictoSello>(r.valor).veredicto;
  };
  const Respuesta ninguno = servidor.atender({peticion::PedirSello{primero.autor}});
  EXPECT_FALSE(std::get<respuesta::Sello>(ninguno.valor).sello.has_value());
  EXPECT_EQ(veredicto(primero), testigo::VeredictoSello(Nuevo{}));
  EXPECT_EQ(veredicto(segundo), testigo::VeredictoSello(Avanza{.delta = 4}));
  EXPECT_EQ(veredicto(primero), testigo::VeredictoSello(Retrocede{.antes = 4, .despues = 0}));
  const Respuesta held = servidor.atender({peticion::PedirSello{primero.autor}});
  EXPECT_EQ(std::get<respuesta::Sello>(held.valor).sello, segundo);
}

// A witness with two logs and two seals, and its export.
struct Exportado {
  testigo::Testigo testigo;
  SelloEpoca viejo;  // a seal of author 3 older than the held one
  base::Bytes bytes;

  Exportado() {
    testigo.observar_log(log_de(1, 3));
    testigo.observar_log(log_de(2, 1));
    CuentaSoberana cuenta = CuentaSoberana::nueva(lleno(3), 0);
    viejo = cuenta.sellar();
    cuenta.gastar(9);
    testigo.observar_sello(viejo);
    testigo.observar_sello(cuenta.sellar());
    testigo.observar_sello(CuentaSoberana::nueva(lleno(4), 2).sellar());
    bytes = exportar_testigo(testigo);
  }
  // Where the seal list begins.
  size_t seals_offset() const {
    format::compact::Writer writer;
    writer.length(testigo.logs().size());
    for (const auto& [autor, log] : testigo.logs())
      format::compact::escribir(writer, LogMirror::de(log));
    return writer.data().size();
  }
};

TEST(MirrorTestigo, ExportImportRoundTrip) {
  const Exportado e;
  const auto importado = importar_testigo(e.bytes);
  ASSERT_TRUE(importado.has_value());
  EXPECT_EQ(importado->logs(), e.testigo.logs());
  EXPECT_EQ(importado->sellos(), e.testigo.sellos());
  EXPECT_EQ(exportar_testigo(*importado), e.bytes);
  // Keys ascend in the export, as in the witness's maps.
  EXPECT_LT(e.testigo.logs().begin()->first, std::next(e.testigo.logs().begin())->first);
}

TEST(MirrorTestigo, BareListOfLogsImportsWithNoSeals) {
  const Exportado e;
  const base::Bytes solo_logs(e.bytes.begin(),
                              e.bytes.begin() + static_cast<ptrdiff_t>(e.seals_offset()));
  const auto importado = importar_testigo(solo_logs);
  ASSERT_TRUE(importado.has_value());
  EXPECT_EQ(importado->logs(), e.testigo.logs());
  EXPECT_TRUE(importado->sellos().empty());
}

TEST(MirrorTestigo, DamagedOrCutSealListIsRefused) {
  const Exportado e;
  const size_t offset = e.seals_offset();
  std::vector<std::pair<std::string, base::Bytes>> damaged;
  for (size_t cut = offset + 1; cut < e.bytes.size(); cut += 17)
    damaged.emplace_back(
        "cut at " + std::to_string(cut),
        base::Bytes(e.bytes.begin(), e.bytes.begin() + static_cast<ptrdiff_t>(cut)));
  base::Bytes count_too_big = e.bytes;
  count_too_big[offset] = 0x7f;
  damaged.emplace_back("seal count too big", count_too_big);
  base::Bytes overlong = e.bytes;
  overlong.resize(offset);
  for (int i = 0; i < 11; ++i) overlong.push_back(0xff);
  damaged.emplace_back("overlong seal count", overlong);

  for (const auto& [name, bytes] : damaged) {
    const auto importado = importar_testigo(bytes);
    ASSERT_FALSE(importado.has_value()) << name;
    EXPECT_TRUE(importado.error().texto == kFinDeBuffer ||
                importado.error().texto ==
                    "Found a varint that did not terminate within its maximum length")
        << name << ": " << importado.error().texto;
  }

  // Had the damaged export been taken as logs alone, the older seal would now be new.
  testigo::Testigo sin_sellos = *importar_testigo(
      base::Bytes(e.bytes.begin(), e.bytes.begin() + static_cast<ptrdiff_t>(offset)));
  EXPECT_EQ(sin_sellos.observar_sello(e.viejo),
            testigo::VeredictoSello(testigo::veredicto_sello::Nuevo{}));
  testigo::Testigo completo = *importar_testigo(e.bytes);
  EXPECT_EQ(completo.observar_sello(e.viejo),
            testigo::VeredictoSello(testigo::veredicto_sello::Retrocede{.antes = 9, .despues = 0}));
}

TEST(MirrorTestigo, ImportKeepsTheFirstOfTwoForkingLogsAndDropsInvalidOnes) {
  const LogFirmado primero = log_de(1, 3);
  LogFirmado roto = log_de(2, 2);
  roto.entradas[0].firma[0] ^= 1;
  TestigoMirror mirror;
  mirror.logs = {LogMirror::de(primero), LogMirror::de(bifurcar(primero, 1, 1)),
                 LogMirror::de(roto)};
  format::compact::Writer writer;
  format::compact::escribir(writer, mirror);
  const auto importado = importar_testigo(writer.data());
  ASSERT_TRUE(importado.has_value());
  ASSERT_EQ(importado->logs().size(), 1u);
  EXPECT_EQ(*importado->log(primero.autor), primero);

  // A log that does not convert ends the import with its error.
  mirror.logs[2].entradas[1].firma.clear();
  format::compact::Writer malo;
  format::compact::escribir(malo, mirror);
  EXPECT_EQ(importar_testigo(malo.data()).error().texto, "firma no es de 64 bytes");
  EXPECT_EQ(importar_testigo({}).error().texto, kFinDeBuffer);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace fork_proof::cable
