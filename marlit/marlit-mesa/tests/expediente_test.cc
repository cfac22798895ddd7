// Case files found by following references both ways.
#include <ayllu_prueba/llenos.h>
#include <gtest/gtest.h>
#include <marlit_core/registro.h>
#include <marlit_mesa/cola.h>
#include <marlit_mesa/expediente.h>

namespace AYLLU_ARCHIVO_PRUEBA {

using ayllu_prueba::lleno;

using namespace marlit_mesa::expediente;
using marlit_core::Hash;
using marlit_core::Registro;

Hash h(std::string_view texto) { return format::cable::hash(base::as_bytes(texto)); }

// Entries: 0 delegation; 1 A; 2 B → A; 3 C → B; 4 D → delegation; 5 unreadable;
// 6 E → A, unknown hash, unreadable entry, A again; 7 F alone.
struct Libro {
  Registro r = Registro::nuevo("mesa", lleno(1));
  Libro() {
    const auto f = marlit_core::par_desde_semilla(lleno(2));
    r.delegar(f.public_key(), 0, 100);
    const auto asentar = [&](std::string_view tipo, uint64_t momento, std::vector<Hash> refs) {
      r.asentar(f, marlit_mesa::cola::acto_simple("mesa", tipo, h(tipo), momento, std::move(refs)));
    };
    asentar("a", 10, {});
    asentar("b", 20, {hash(1)});
    asentar("c", 30, {hash(2)});
    asentar("d", 40, {hash(0)});
    r.anexar_bytes({0x09});
    asentar("e", 15, {hash(1), h("nada"), hash(5), hash(1)});
    asentar("f", 50, {});
  }
  Hash hash(uint64_t seq) const { return r.log.entradas[seq].hash(); }
};

std::vector<uint64_t> posiciones(const Expediente& e) {
  std::vector<uint64_t> seqs;
  for (const Hito& hito : e.hitos) seqs.push_back(hito.seq);
  return seqs;
}

TEST(MesaExpediente, FollowsReferencesBothWays) {
  const Libro libro;
  for (uint64_t seq : {1, 2, 3, 6}) {
    const Expediente e = expediente_de(libro.r.log, seq);
    EXPECT_EQ(posiciones(e), (std::vector<uint64_t>{1, 2, 3, 6})) << seq;
  }
  const Expediente e = expediente_de(libro.r.log, 3);
  ASSERT_EQ(e.hitos.size(), 4u);
  EXPECT_EQ(e.hitos[0], (Hito{1, "a", 10, h("a"), {}}));
  EXPECT_EQ(e.hitos[1], (Hito{2, "b", 20, h("b"), {1}}));
  EXPECT_EQ(e.hitos[2], (Hito{3, "c", 30, h("c"), {2}}));
  EXPECT_EQ(e.hitos[3], (Hito{6, "e", 15, h("e"), {1, 1}}));
}

TEST(MesaExpediente, LoneActsAndEmptyCaseFiles) {
  const Libro libro;
  EXPECT_EQ(expediente_de(libro.r.log, 4), (Expediente{{Hito{4, "d", 40, h("d"), {}}}}));
  EXPECT_EQ(posiciones(expediente_de(libro.r.log, 7)), std::vector<uint64_t>{7});
  for (uint64_t seq : {uint64_t{0}, uint64_t{5}, uint64_t{8}, UINT64_MAX})
    EXPECT_TRUE(expediente_de(libro.r.log, seq).hitos.empty()) << seq;
}

TEST(MesaExpediente, HashOfSeq) {
  const Libro libro;
  EXPECT_EQ(hash_de_seq(libro.r.log, 3), libro.hash(3));
  EXPECT_EQ(hash_de_seq(libro.r.log, 8), std::nullopt);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
