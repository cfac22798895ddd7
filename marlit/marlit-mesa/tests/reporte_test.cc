// Citizens' reports: their record, place identities, grouping, case-file state and
// quietness, the dashboard, and the place a photo declares.
#include <ayllu_prueba/llenos.h>
#include <base/hex.h>
#include <gtest/gtest.h>
#include <marlit_core/registro.h>
#include <marlit_mesa/cola.h>
#include <marlit_mesa/reporte.h>

#include <map>

namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::lleno;

using namespace marlit_mesa::reporte;
using marlit_core::Registro;

// Each text is a length byte and its UTF-8 bytes; the attachment is a tag, 00 for none or 01
// followed by the 32 bytes of a hash.
TEST(MesaReporte, RecordBytes) {
  Reporte r{"Plaza", "bache", std::nullopt};
  EXPECT_EQ(base::hex::encode(*r.serializar()), "05506c617a6105626163686500");
  r.adjunto = lleno(0xAB);
  std::string esperado =
      "05506c617a61056261636865"
      "01" +
      std::string(64, 'x');
  // The hash starts at hex digit 26: 24 digits for the two texts and 2 for the tag. Each turn
  // overwrites one byte's two digits, the last at 88 and 89.
  for (size_t i = 0; i < 32; ++i) esperado.replace(26 + 2 * i, 2, "ab");
  EXPECT_EQ(base::hex::encode(*r.serializar()), esperado);
  // Bytes after a complete record are ignored by the reader.
  EXPECT_EQ(Reporte::deserializar(*base::hex::decode(esperado + "ffff")), r);

  EXPECT_EQ((display(Reporte{"\xc3", "", std::nullopt}.serializar().error())),
            "no se pudo serializar el reporte");
  // In order: no bytes at all, a place that announces 5 bytes and has 4, an attachment tag that is
  // neither 00 nor 01, a place that is not UTF-8, and a hash cut to 2 bytes. All give the same
  // message.
  for (std::string_view malo : {"", "05506c617a", "05506c617a6105626163686502", "01ff0000",
                                "05506c617a6105626163686501abab"}) {
    EXPECT_EQ(display(Reporte::deserializar(*base::hex::decode(malo)).error()),
              "el reporte no se pudo leer")
        << malo;
  }
}

TEST(MesaReporte, PlaceIdentity) {
  // Expected hashes: b3sum of the folded texts, folded by Python's str.lower.
  struct Caso {
    std::string_view lugar;
    std::string_view hash;
  };
  const Caso casos[] = {
      {"plaza de armas", "88db2c6cd5e060cbf0b0fa6e32e58c4949694cba9020aa2e8561ec84894e1f23"},
      {"  Plaza  DE\tArmas \n", "88db2c6cd5e060cbf0b0fa6e32e58c4949694cba9020aa2e8561ec84894e1f23"},
      {"\u3000PLAZA\u00a0de\u2028armas",
       "88db2c6cd5e060cbf0b0fa6e32e58c4949694cba9020aa2e8561ec84894e1f23"},
      {"ÁREA\u2003TÉCNICA", "7ff02e7bf125abef97a86abb3cdbb9e39cd22744965b7ba6d63357f9f7f2eb68"},
      {"İSTANBUL", "d7d6cd1419db557160587b7f7f882cabc091662b65fac0c68fbd5fda5db02f65"},
      {"", "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
      {" \t ", "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
  };
  for (const Caso& c : casos) EXPECT_EQ(base::hex::encode(id_de_lugar(c.lugar)), c.hash) << c.lugar;
  // Punctuation is not folded, so a hyphen and a space name different places.
  EXPECT_NE(id_de_lugar("plaza-de-armas"), id_de_lugar("plaza de armas"));
  // Each character on its own: a final capital sigma becomes the ordinary small sigma.
  EXPECT_EQ(id_de_lugar("ΟΔΟΣ"), format::cable::hash(base::as_bytes("οδοσ")));
  EXPECT_EQ((Reporte{"Plaza De Armas", "", std::nullopt}.lugar_id()),
            id_de_lugar("plaza de armas"));
}

TEST(MesaReporte, GroupsOfPlaces) {
  const auto fila = [](std::string lugar, uint64_t seq) {
    FilaReporte f;
    f.lugar = lugar;
    f.seq = seq;
    f.lugar_id = id_de_lugar(lugar);
    return f;
  };
  // Only places with at least two reports make a group. "Mercado" has one, and the empty place is
  // left out although it appears twice, since reports without a place have nothing in common.
  const std::vector<FilaReporte> filas = {fila("Plaza de Armas", 3), fila("", 4),
                                          fila("Mercado", 5), fila("plaza  de armas ", 9),
                                          fila("", 11)};
  const auto grupos = grupos_de_lugar(filas);
  ASSERT_EQ(grupos.size(), 1u);
  EXPECT_EQ(grupos.begin()->first, id_de_lugar("plaza de armas"));
  EXPECT_EQ(grupos.begin()->second, (std::vector<uint64_t>{3, 9}));

  // Keys in ascending byte order.
  const std::vector<FilaReporte> varias = {fila("a", 1), fila("b", 2), fila("c", 3),
                                           fila("a", 4), fila("b", 5), fila("c", 6)};
  // The keys are hashes, so their order need not follow a, b, c; the check therefore looks at the
  // keys and not at the place names.
  const auto tres = grupos_de_lugar(varias);
  ASSERT_EQ(tres.size(), 3u);
  EXPECT_TRUE(std::is_sorted(tres.begin(), tres.end(),
                             [](const auto& x, const auto& y) { return x.first < y.first; }));
}

TEST(MesaReporte, Quietness) {
  using marlit_mesa::expediente::Hito;
  // The newest moment, 400, is deliberately not in the last element: quietness is measured from
  // the maximum, so 1000 gives 600.
  const std::vector<Hito> hitos = {
      {1, "reporte", 100, {}, {}}, {2, "informe", 400, {}, {}}, {3, "x", 250, {}, {}}};
  EXPECT_EQ(quietud(hitos, 1000), 600u);
  EXPECT_EQ(quietud(hitos, 400), 0u);
  // A time before the newest act gives 0 instead of wrapping around in unsigned arithmetic.
  EXPECT_EQ(quietud(hitos, 399), 0u);
  EXPECT_EQ(quietud({}, 1000), 0u);
}

// A log of report case files; the contents live in a map that stands for the store.
struct Tablero {
  Registro r = Registro::nuevo("mesa", lleno(1));
  std::map<Hash, base::Bytes> contenidos;
  marlit_core::Par f = marlit_core::par_desde_semilla(lleno(2));

  // The delegation takes entry 0 of the log, so the first act of a test gets seq 1.
  Tablero() { r.delegar(f.public_key(), 0, UINT64_MAX); }

  uint64_t reporte(std::string lugar, std::string descripcion, uint64_t momento) {
    const base::Bytes bytes = *Reporte{lugar, descripcion, std::nullopt}.serializar();
    const Hash hash = format::cable::hash(bytes);
    // The log entry carries only the hash; `filas` finds the text again through this map, so the
    // key must be the hash of exactly these bytes.
    contenidos[hash] = bytes;
    return acto("reporte", momento, {}, hash);
  }
  // References are given as seqs and turned into entry hashes here, so each one must belong to an
  // act already in the log. Returns the seq of the new act.
  uint64_t acto(std::string_view tipo, uint64_t momento, std::vector<uint64_t> refs,
                std::optional<Hash> contenido = std::nullopt) {
    std::vector<Hash> hashes;
    for (uint64_t seq : refs) hashes.push_back(r.log.entradas[seq].hash());
    // Without a content the act gets the hash of its moment in decimal, such as "300". Nothing is
    // stored under it, so the lookup finds no content unless a test adds it.
    const Hash c = contenido.value_or(format::cable::hash(base::as_bytes(std::to_string(momento))));
    return r.asentar(f,
                     marlit_mesa::cola::acto_simple("mesa", tipo, c, momento, std::move(hashes)));
  }
  std::vector<FilaReporte> filas(uint64_t ahora) const {
    return tablero(r.log, ahora, [this](const Hash& h) -> std::optional<base::Bytes> {
      const auto it = contenidos.find(h);
      if (it == contenidos.end()) return std::nullopt;
      return it->second;
    });
  }
};

TEST(MesaReporte, StatesOfCaseFiles) {
  struct Caso {
    std::vector<std::string_view> despues;  // each references the act before it
    uint8_t estado;
  };
  // The last resolution or rejection decides the state. A report act that follows does not reopen
  // the case, and type names match exactly, so "Resolucion" counts as a milestone but changes no
  // state.
  const Caso casos[] = {
      {{}, kRecibido},
      {{"informe"}, kConInforme},
      {{"informe", "resolucion", "informe"}, kResuelto},
      {{"resolucion", "rechazo"}, kRechazado},
      {{"rechazo", "resolucion"}, kResuelto},
      {{"rechazo", "informe"}, kRechazado},
      {{"Resolucion", "nota"}, kRecibido},
  };
  for (const Caso& c : casos) {
    Tablero t;
    uint64_t anterior = t.reporte("Plaza", "bache", 100);
    uint64_t momento = 100;
    // Each act refers only to the previous one, so later acts reach the report through the chain.
    // Three acts after it end at moment 130, with 4 milestones and a quietness of 870.
    for (std::string_view tipo : c.despues) anterior = t.acto(tipo, momento += 10, {anterior});
    const auto filas = t.filas(1000);
    ASSERT_EQ(filas.size(), 1u);
    EXPECT_EQ(filas[0].estado, c.estado) << c.despues.size();
    EXPECT_EQ(filas[0].hitos, 1 + c.despues.size());
    EXPECT_EQ(filas[0].ultima, momento);
    EXPECT_EQ(filas[0].quietud, 1000 - momento);
  }
}

TEST(MesaReporte, Dashboard) {
  Tablero t;
  const uint64_t r1 = t.reporte("Plaza de Armas", "bache", 100);          // seq 1
  const uint64_t informe = t.acto("informe", 300, {r1});                  // seq 2
  const uint64_t r2 = t.reporte("  plaza DE armas", "poste caído", 200);  // seq 3
  const uint64_t r3 = t.acto("reporte", 150, {});                         // seq 4, no content
  const uint64_t r4 = t.acto("reporte", 160, {});                         // seq 5, not a report
  // Stored under the hash `acto` gave the act of moment 160: a content that is found but does not
  // parse, a one-byte place that is not UTF-8.
  t.contenidos[format::cable::hash(base::as_bytes("160"))] = {0x01, 0xFF};
  // One act referring to both files merges them: acts 1, 2, 3 and 6 become the 4 milestones of
  // either report.
  t.acto("resolucion", 500, {informe, r2});  // seq 6: joins r1 and r2
  t.acto("ingreso", 900, {});                // not a report

  // The time lies before the resolution at 500, so the merged files have quietness 0, while the
  // acts of 150 and 160 have 250 and 240. Rows follow the seq, not the moment.
  const auto filas = t.filas(400);
  ASSERT_EQ(filas.size(), 4u);
  EXPECT_EQ(filas[0], (FilaReporte{"Plaza de Armas", "bache", r1, id_de_lugar("plaza de armas"), 4,
                                   500, 0, kResuelto}));
  EXPECT_EQ(filas[1], (FilaReporte{"  plaza DE armas", "poste caído", r2,
                                   id_de_lugar("plaza de armas"), 4, 500, 0, kResuelto}));
  // A report whose content is absent or unreadable keeps its row, with empty texts and the
  // identity of the empty place.
  EXPECT_EQ(filas[2], (FilaReporte{"", "", r3, id_de_lugar(""), 1, 150, 250, kRecibido}));
  EXPECT_EQ(filas[3], (FilaReporte{"", "", r4, id_de_lugar(""), 1, 160, 240, kRecibido}));
  // The dashboard agrees with the case file built on its own for every report.
  for (const FilaReporte& fila : filas) {
    const auto e = marlit_mesa::expediente::expediente_de(t.r.log, fila.seq);
    EXPECT_EQ(fila.hitos, e.hitos.size());
    EXPECT_EQ(fila.quietud, quietud(e.hitos, 400));
  }
  const auto grupos = grupos_de_lugar(filas);
  ASSERT_EQ(grupos.size(), 1u);
  EXPECT_EQ(grupos.begin()->second, (std::vector<uint64_t>{r1, r2}));
  // Rows depend on the act's type alone, so all four remain even with an empty lookup and a time
  // before every act.
  EXPECT_TRUE(tablero(t.r.log, 0, {}).size() == 4);
}

TEST(MesaReporte, PlaceDeclaredByAPhoto) {
  // A big-endian EXIF block built with python3: GPS S 12°3'0", W 77°1'1.08".
  const auto jpeg = *base::hex::decode(
      "ffd8ffe100884578696600004d4d002a00000008000188250004000000010000001a0000000000040001000200"
      "00000253000000000200050000000300000050000300020000000257000000000400050000000300000068000000"
      "000000000c00000001000000030000000100000000000000010000004d0000000100000001000000010000006c00"
      "000064ffd9");
  const auto lugar = lugar_declarado_por_la_foto(jpeg);
  ASSERT_TRUE(lugar.has_value());
  // South and west come out negative: 3 minutes are 0.05 degrees, hence -12.05. The seconds of the
  // longitude are stored as the fraction 108/100.
  EXPECT_NEAR(lugar->first, -12.05, 1e-12);
  EXPECT_NEAR(lugar->second, -(77.0 + 1.0 / 60.0 + 1.08 / 3600.0), 1e-12);
  EXPECT_EQ(lugar_declarado_por_la_foto(base::as_bytes("no es una foto")), std::nullopt);
  // A well-formed little-endian EXIF block whose only directory has zero entries, so it is the
  // missing GPS data that gives no place. The segment length 0x12 counts its own two bytes and the
  // 16 that follow.
  const base::Bytes sin_gps = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x12, 'E', 'x', 'i', 'f', 0,
                               0,    'I',  'I',  42,   0,    8,    0,   0,   0,   0,   0};
  EXPECT_EQ(lugar_declarado_por_la_foto(sin_gps), std::nullopt);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
