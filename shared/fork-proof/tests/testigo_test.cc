/*
 * Checks an observer that keeps a log and a seal per author and judges what it is shown next
 * against them. A valid longer log or an advancing seal replaces the held one, while forks, steps
 * back and invalid input leave it as it was. The tests therefore feed one observer a sequence and
 * read the held state back after a refusal. Checkpoints, which sum up a log by size and head, and
 * seal verdicts are also checked in their compact byte form.
 */
#include <fork_proof/monotonico.h>
#include <fork_proof/testigo.h>
#include <gtest/gtest.h>

#include "ayuda.h"

namespace fork_proof::testigo {
namespace AYLLU_ARCHIVO_PRUEBA {

using ayuda::lleno;
using ayuda::log_de;
using ayuda::texto;
using monotonico::CuentaSoberana;

// The verdict's alternative T, by value, or an empty T after a failed expectation.
template <typename T>
T como(const Veredicto& veredicto) {
  // EXPECT is used because the ASSERT macros need a function that returns void. After a mismatch
  // the empty T lets the test go on, so callers can also drop the result and use the call as a
  // plain check.
  EXPECT_TRUE(std::holds_alternative<T>(veredicto)) << "variant " << veredicto.index();
  const T* value = std::get_if<T>(&veredicto);
  return value ? *value : T{};
}

TEST(TestigoLog, NewThenNothingNewThenExtended) {
  Testigo testigo;
  const LogFirmado log = log_de(1, 4);
  como<veredicto::Nuevo>(testigo.observar_log(log));
  como<veredicto::SinNovedad>(testigo.observar_log(log));
  como<veredicto::SinNovedad>(testigo.observar_log(log_de(1, 2)));  // strict prefix
  // The shorter log did not replace the four entries already held.
  EXPECT_EQ(testigo.log(log.autor)->entradas.size(), 4u);
  // Counts the entries beyond the held ones: 7 - 4 = 3.
  EXPECT_EQ(como<veredicto::Extendido>(testigo.observar_log(log_de(1, 7))).nuevas, 3u);
  EXPECT_EQ(*testigo.log(log.autor), log_de(1, 7));
}

TEST(TestigoLog, EmptyLogOfANewAuthor) {
  Testigo testigo;
  const LogFirmado vacio = log_de(1, 0);
  como<veredicto::Nuevo>(testigo.observar_log(vacio));
  // An author seen with no entries is still known, so there is a checkpoint of size 0 with the
  // zero head.
  EXPECT_EQ(testigo.checkpoint(vacio.autor), (Checkpoint{vacio.autor, 0, Hash{}}));
  EXPECT_EQ(como<veredicto::Extendido>(testigo.observar_log(log_de(1, 2))).nuevas, 2u);
}

TEST(TestigoLog, ForkIsReportedAndTheHeldLogStays) {
  Testigo testigo;
  Escritor honesto = Escritor::desde_semilla(lleno(2));
  for (const char* carga : {"a", "b", "c", "d"}) honesto.anexar(texto(carga));
  como<veredicto::Nuevo>(testigo.observar_log(honesto.log()));

  LogFirmado bifurcado = log_de(2, 0);
  {
    Escritor otro = Escritor::desde_semilla(lleno(2));
    // Shares a and b with the honest log and differs from index 2 on. With five entries against
    // four it is also the longer one, which must not make it replace the held log.
    for (const char* carga : {"a", "b", "X", "Y", "Z"}) otro.anexar(texto(carga));
    bifurcado = otro.log();
  }
  const auto fork = como<veredicto::Fork>(testigo.observar_log(bifurcado));
  EXPECT_EQ(fork.prueba.indice, 2u);
  EXPECT_EQ(fork.prueba.a, honesto.log().entradas[2]);  // the held entry first
  EXPECT_EQ(fork.prueba.b, bifurcado.entradas[2]);
  EXPECT_TRUE(fork.prueba.verificar());
  EXPECT_EQ(*testigo.log(honesto.log().autor), honesto.log());

  // A reported fork does not shut the author out: the honest log still extends the held four
  // entries by one.
  honesto.anexar(texto("e"));
  EXPECT_EQ(como<veredicto::Extendido>(testigo.observar_log(honesto.log())).nuevas, 1u);
}

TEST(TestigoLog, InvalidLogsChangeNothing) {
  Testigo testigo;
  como<veredicto::Nuevo>(testigo.observar_log(log_de(1, 3)));

  // A counter's log is rooted at its genesis, not at zero.
  CuentaSoberana cuenta = CuentaSoberana::nueva(lleno(5), 0);
  cuenta.gastar(1);
  EXPECT_EQ(como<veredicto::Invalido>(testigo.observar_log(cuenta.escritor().log())).fallo,
            VerificacionLog::CadenaRota);
  EXPECT_EQ(testigo.log(cuenta.escritor().log().autor), nullptr);

  // A held author's longer log whose new entries are broken: judged from the new part on,
  // with the same failure a full verification gives.
  struct Case {
    const char* name;
    void (*tamper)(LogFirmado&);
    VerificacionLog expected;
  };
  // Entries 0 to 2 are held and 3 to 5 are new. The last two cases damage entries the observer
  // already has. They must give FirmaInvalida and no fork, since a changed entry without a valid
  // signature proves nothing about the author.
  const Case cases[] = {
      {"bad signature in a new entry", [](LogFirmado& l) { l.entradas[4].firma[0] ^= 1; },
       VerificacionLog::FirmaInvalida},
      {"bad index in a new entry", [](LogFirmado& l) { l.entradas[3].indice = 9; },
       VerificacionLog::IndiceFueraDeOrden},
      {"broken chain at the first new entry", [](LogFirmado& l) { l.entradas[3].prev[1] ^= 1; },
       VerificacionLog::CadenaRota},
      {"bad signature in a shared entry", [](LogFirmado& l) { l.entradas[1].firma[3] ^= 1; },
       VerificacionLog::FirmaInvalida},
      {"changed payload in a shared entry", [](LogFirmado& l) { l.entradas[0].carga[0] ^= 1; },
       VerificacionLog::FirmaInvalida},
  };
  for (const Case& c : cases) {
    LogFirmado log = log_de(1, 6);
    c.tamper(log);
    // Ties the expected value to a full verification first, so the observer's shorter way has to
    // agree with it.
    ASSERT_EQ(log.verificar().error(), c.expected) << c.name;
    EXPECT_EQ(como<veredicto::Invalido>(testigo.observar_log(log)).fallo, c.expected) << c.name;
    EXPECT_EQ(*testigo.log(log.autor), log_de(1, 3)) << c.name;
  }
}

TEST(TestigoCheckpoint, TakenAndCompared) {
  Testigo testigo;
  const LogFirmado log = log_de(3, 5);
  EXPECT_FALSE(testigo.checkpoint(log.autor).has_value());
  como<veredicto::Nuevo>(testigo.observar_log(log));
  const Checkpoint propio = *testigo.checkpoint(log.autor);
  EXPECT_EQ(propio, (Checkpoint{log.autor, 5, log.cabeza()}));

  struct Case {
    const char* name;
    Checkpoint checkpoint;
    Cotejo expected;
  };
  // A head is compared with the held log's digest at the same size, so size 2 stands for the hash
  // of entry 1. Size 6 is beyond the five held entries, where there is no digest to compare, hence
  // Adelantado whatever the head is.
  const Case cases[] = {
      {"its own", propio, Cotejo::Coincide},
      {"earlier state", {log.autor, 2, log.entradas[1].hash()}, Cotejo::Coincide},
      {"other head at that size", {log.autor, 2, log.entradas[2].hash()}, Cotejo::Difiere},
      {"one more entry", {log.autor, 6, lleno(1)}, Cotejo::Adelantado},
      {"zero entries, zero head", {log.autor, 0, Hash{}}, Cotejo::Coincide},
      {"zero entries, other head", {log.autor, 0, lleno(1)}, Cotejo::Difiere},
      {"unknown author", {lleno(7), 0, Hash{}}, Cotejo::Desconocido},
  };
  for (const Case& c : cases) EXPECT_EQ(testigo.cotejar(c.checkpoint), c.expected) << c.name;
}

TEST(TestigoCheckpoint, CompactForm) {
  // A size above 127 needs a second varint byte: 300 is 44 + 2 * 128. The two 32-byte values
  // around it have no length prefix.
  const Checkpoint checkpoint{lleno(0xaa), 300, lleno(0xbb)};
  format::compact::Writer writer;
  format::compact::escribir(writer, checkpoint);
  // 300 is the varint ac 02.
  EXPECT_EQ(ayuda::hex(writer.data()), std::string(64, 'a') + "ac02" + std::string(64, 'b'));
  format::compact::Reader reader(writer.data());
  EXPECT_EQ(format::compact::leer<Checkpoint>(reader), checkpoint);
}

TEST(TestigoVeredictoSello, CompactFormRoundTripsAndRefusesUnknownIndices) {
  using namespace veredicto_sello;
  struct Case {
    VeredictoSello veredicto;
    const char* hex;
  };
  // The first byte is the alternative's index, followed by its numbers as varints. 200 becomes c8
  // 01, that is 72 + 128. Reordering the alternatives would change this format.
  const Case cases[] = {
      {Nuevo{}, "00"},
      {SinNovedad{}, "01"},
      {Avanza{.delta = 5}, "0205"},
      {Retrocede{.antes = 200, .despues = 3}, "03c80103"},
      {Fork{}, "04"},
      {FirmaInvalida{}, "05"},
      {AvanzaSinEslabon{.delta = 0}, "0600"},
  };
  for (const Case& c : cases) {
    format::compact::Writer writer;
    escribir(writer, c.veredicto);
    EXPECT_EQ(ayuda::hex(writer.data()), c.hex);
    const base::Bytes bytes = ayuda::bytes(c.hex);
    format::compact::Reader reader(bytes);
    EXPECT_EQ(format::compact::leer<VeredictoSello>(reader), c.veredicto) << c.hex;
  }
  // The first two have an index beyond the last alternative, 6. The others name a known one but
  // end early: 02 lacks its delta, and 0301 has just the first of two numbers.
  for (const char* hex : {"07", "ff01", "02", "0301"}) {
    const base::Bytes bytes = ayuda::bytes(hex);
    format::compact::Reader reader(bytes);
    EXPECT_FALSE(format::compact::leer<VeredictoSello>(reader).has_value()) << hex;
  }
}

TEST(TestigoSello, FollowsTheComparison) {
  using namespace veredicto_sello;
  Testigo testigo;
  CuentaSoberana cuenta = CuentaSoberana::nueva(lleno(4), 0);
  cuenta.gastar(10);
  const SelloEpoca primero = cuenta.sellar();
  EXPECT_EQ(testigo.observar_sello(primero), VeredictoSello(Nuevo{}));
  EXPECT_EQ(testigo.observar_sello(primero), VeredictoSello(SinNovedad{}));

  cuenta.gastar(7);
  const SelloEpoca segundo = cuenta.sellar();
  EXPECT_EQ(testigo.observar_sello(segundo), VeredictoSello(Avanza{.delta = 7}));
  EXPECT_EQ(*testigo.sello(segundo.autor), segundo);
  // Both total and entry count are lower than in the held seal; the verdict reports the totals, 17
  // and 10.
  EXPECT_EQ(testigo.observar_sello(primero), VeredictoSello(Retrocede{.antes = 17, .despues = 10}));
  EXPECT_EQ(*testigo.sello(segundo.autor), segundo);

  // Same epoch and count, another head: a fork, the held seal stays.
  CuentaSoberana gemela = CuentaSoberana::nueva(lleno(4), 0);
  // Ends with two entries and a total of 18, against 17 in the held seal. The higher total does
  // not count as progress, because the head differs at the same entry count.
  gemela.gastar(10);
  gemela.gastar(8);
  EXPECT_EQ(testigo.observar_sello(gemela.sellar()), VeredictoSello(Fork{}));
  EXPECT_EQ(*testigo.sello(segundo.autor), segundo);

  // The next epoch without the link is accepted all the same.
  CuentaSoberana siguiente = CuentaSoberana::reanudar(lleno(4), 1, 17);
  siguiente.gastar(3);
  const SelloEpoca sin_eslabon = siguiente.sellar();
  EXPECT_EQ(testigo.observar_sello(sin_eslabon), VeredictoSello(AvanzaSinEslabon{.delta = 3}));
  EXPECT_EQ(*testigo.sello(segundo.autor), sin_eslabon);

  // Nothing is spent in epoch 2, so the delta is 0. It is still Avanza and not SinNovedad, since
  // the epoch moved on and the anchor matches.
  CuentaSoberana enlazada = CuentaSoberana::reanudar_tras(lleno(4), 2, 20, sin_eslabon.hash());
  EXPECT_EQ(testigo.observar_sello(enlazada.sellar()), VeredictoSello(Avanza{.delta = 0}));
}

TEST(TestigoSello, BadSignaturesChangeNothing) {
  using namespace veredicto_sello;
  Testigo testigo;
  const SelloEpoca sello = CuentaSoberana::nueva(lleno(4), 0).sellar();
  SelloEpoca suplantado = sello;
  suplantado.firma = Escritor::desde_semilla(lleno(5)).firmar_mensaje(sello.mensaje());
  EXPECT_EQ(testigo.observar_sello(suplantado), VeredictoSello(FirmaInvalida{}));
  EXPECT_EQ(testigo.sello(sello.autor), nullptr);
  // Nuevo shows that the refused seal left no record of the author.
  EXPECT_EQ(testigo.observar_sello(sello), VeredictoSello(Nuevo{}));
  SelloEpoca volteado = sello;
  // Changed without signing again. The higher total would look like progress, so the signature has
  // to be judged before the amounts.
  volteado.gastado = 1;
  EXPECT_EQ(testigo.observar_sello(volteado), VeredictoSello(FirmaInvalida{}));
  EXPECT_EQ(*testigo.sello(sello.autor), sello);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace fork_proof::testigo
