// The performance report's settings and lines, the environment switches of the frame, and
// the publication of the views' geometry.
#include "eventloop/perf.h"

#include <dravel_compositor/render/montaje.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app_cuadro.h"
#include "eventloop/redraw.h"
#include "geometria.h"

namespace dravel_ui {
namespace AYLLU_ARCHIVO_PRUEBA {

using eventloop::perf::FrameSample;
using std::optional;
using std::string_view;

// An unset or empty variable and the exact text "0" switch the report off. "1" means on with the
// default passed in, and a larger number is the interval itself. "00" parses to zero but is not
// the text "0", so it takes the default, as do negative numbers, text, surrounding spaces and a
// value past 64 bits. A leading plus sign is accepted.
TEST(Perf, SettingsFromTheVariable) {
  struct Caso {
    optional<string_view> valor;
    optional<uint64_t> intervalo;
  };
  const std::vector<Caso> casos{
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"1", 60},
      {"00", 60},
      {"-5", 60},
      {"abc", 60},
      {"+", 60},
      {"-", 60},
      {"123456789012345678901", 60},
      {"+30", 30},
      {" 30", 60},
      {"30 ", 60},
      {"2", 2},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", 60},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(eventloop::perf::leer_intervalo(c.valor, 60), c.intervalo)
        << (c.valor ? std::string(*c.valor) : "(unset)");
  // A default other than 60 shows that the fallback comes from the second argument: "7" stays 7,
  // while "x" gives 120.
  EXPECT_EQ(eventloop::perf::leer_intervalo("7", 120), 7u);
  EXPECT_EQ(eventloop::perf::leer_intervalo("x", 120), 120u);
}

// The line is built from two sources: the batch of samples passed in, and state kept for the whole
// process (view size, census, running counters). The steps depend on their order, since each
// report moves the counters' starting point for the next one.
TEST(Perf, TheReportLinesOfTwoBatches) {
  // The size stays set for the rest of the process, so both lines below carry View=232B.
  eventloop::perf::set_tam_view(232);
  // The counters move forward at every report, printed or not.
  eventloop::perf::linea_de_reporte(std::vector<FrameSample>(1));
  // Added after the report above took its starting point, so the next line counts exactly these 3,
  // whatever earlier tests added.
  eventloop::perf::RETENIDOS += 3;

  // Sixty samples put the p95 at index 57 counted from zero, and the twenty below put it at index
  // 19. Both agree with n * 95 / 100.
  std::vector<FrameSample> lote(60);
  for (size_t i = 0; i < lote.size(); ++i) {
    FrameSample& s = lote[i];
    s.total_us = 2.0 * static_cast<double>(i + 1);  // mean 61, the 58th smallest 116
    // Constant stage times make the mean and the p95 equal, so each pair in the line can be traced
    // to one field.
    s.view_us = 10, s.mount_us = 20, s.layout_us = 30, s.paint_us = 40, s.raster_us = 50;
    s.gpu_us = 60, s.present_us = 70, s.acquire_us = 5, s.entre_us = 1000, s.otros_us = 400;
    // These values grow with i to tell the last frame's value from a sum: the line shows 59 nodes,
    // 118 hits and 59 misses, where adding up the misses would give 1770.
    s.nodos = i;
    s.boundary_hits = 2 * i;
    s.boundary_miss = i;
    s.layout_reusado = true;
    // True for even i only, hence 30 of 60 recycled mounts beside 60 of 60 reused layouts.
    s.mount_reciclado = i % 2 == 0;
  }
  // The wall time is the sum of the means, 1000 + 5 + 61 = 1066 µs, and 1000000 / 1066 gives 938.1
  // fps. The idle part is what the events leave of the time between frames: 1000 - 400 = 600.
  EXPECT_EQ(eventloop::perf::linea_de_reporte(lote),
            "[dravel-perf] n=60 nodes=59 View=232B | total 61/116 | view 10/10 mount 20/20 "
            "layout 30/30 paint 40/40 raster 50/50 gpu 60/60 present 70/70 µs (media/p95) | "
            "pared 1066 = entre 1000/1000 (eventos 400 + ocio 600) + acquire 5/5 + total 61 ⇒ "
            "938.1 fps | layout-reuso 60/60 mount-reciclo 30/60 layout-reciclo 0/60 | salteados "
            "0/60 retenidos 3 tapados 0 | boundary 118 hits / 59 miss | alloc n/a "
            "(--features dravel-ui/perf-alloc)");

  // The total comes first and the rare ones second: 50 of 200 prints as 25%. Without a census, as
  // in the first line, the part is left out.
  eventloop::perf::set_censo(200, 50);
  std::vector<FrameSample> corto(20);
  for (size_t i = 0; i < corto.size(); ++i) {
    FrameSample& s = corto[i];
    s.total_us = 2.0 * static_cast<double>(i + 1);  // mean 21; p95 at index 19: 40
    s.over_paint_us = 12, s.over_tex_us = 3, s.submit_us = 8;
    // False for the first five samples, so the cache count is 15 of 20.
    s.over_cache_hit = i >= 5;
  }
  // Samples with over-layer times bring in the over part. The 3 retained frames of the first
  // report are not repeated, because it already counted them. With no time between frames the wall
  // time is the total alone, and 1000000 / 21 prints as 47619.0.
  EXPECT_EQ(eventloop::perf::linea_de_reporte(corto),
            "[dravel-perf] n=20 nodes=0 View=232B rare=50/200(25%) | total 21/40 | view 0/0 "
            "mount 0/0 layout 0/0 paint 0/0 raster 0/0 gpu 0/0 present 0/0 µs (media/p95) | "
            "pared 21 = entre 0/0 (eventos 0 + ocio 0) + acquire 0/0 + total 21 ⇒ 47619.0 fps | "
            "layout-reuso 0/20 mount-reciclo 0/20 layout-reciclo 0/20 | over-paint 12 over-tex 3 "
            "over-raster 0 over-cache 15/20 submit 8 | alloc n/a "
            "(--features dravel-ui/perf-alloc)");
  // An empty batch gives no line at all, so no mean is taken over zero samples.
  EXPECT_FALSE(eventloop::perf::linea_de_reporte({}));
}

TEST(Perf, TheBoundaryHintEveryNthFrame) {
  // This must come before the first read of the variable in the process; if another test caused
  // that read, the value is fixed and the test below is skipped.
  setenv("DRAVEL_BOUNDARY_HINT", "3", 1);
  if (eventloop::perf::boundary_hint() != 3u) GTEST_SKIP() << "read before this test";
  dravel_compositor::sugerencia::SugerenciaBoundary a;
  a.label = "Miembros";
  a.index = 4;
  a.node_count = 20;
  a.rect = {10, 20, 300, 200};
  a.frames = 30;
  dravel_compositor::sugerencia::SugerenciaBoundary b = a;
  // Without a label the line ends after the frame count, with no «» part.
  b.label.reset();
  b.index = 40;
  b.node_count = 16;
  const std::vector<dravel_compositor::sugerencia::SugerenciaBoundary> dos{a, b};
  EXPECT_FALSE(eventloop::perf::texto_boundaries(dos));
  EXPECT_FALSE(eventloop::perf::texto_boundaries(dos));
  // The third call prints. The header adds up the nodes of both suggestions, 20 + 16 = 36, and
  // each suggestion gets a line in the order given.
  EXPECT_EQ(eventloop::perf::texto_boundaries(dos),
            "[dravel] 2 subárbol(es) quieto(s), 36 nodos que se repintan de gusto — poneles "
            ".repaint_boundary(clave):\n"
            "  nodo 4 · 20 nodos · (10,20 300×200) · 30 cuadros quieto «Miembros»\n"
            "  nodo 40 · 16 nodos · (10,20 300×200) · 30 cuadros quieto\n");
  // No suggestion on the third frame: nothing, and the count starts again.
  EXPECT_FALSE(eventloop::perf::texto_boundaries(dos));
  EXPECT_FALSE(eventloop::perf::texto_boundaries(dos));
  // The empty list falls on a third call, so it uses up that turn instead of leaving the text due
  // on the next call.
  EXPECT_FALSE(eventloop::perf::texto_boundaries({}));
  EXPECT_FALSE(eventloop::perf::texto_boundaries(dos));
  EXPECT_FALSE(eventloop::perf::texto_boundaries(dos));
  EXPECT_TRUE(eventloop::perf::texto_boundaries(dos));
}

// The two switches read the same text differently. Pacing is on unless the value is exactly "0",
// "no" or "off", with case and spaces significant. The over layer is off only when the variable is
// unset, so even "0" turns it on.
TEST(Switches, PacingAndOverLayerValues) {
  struct Caso {
    optional<string_view> valor;
    bool pacing;
    bool over;
  };
  const std::vector<Caso> casos{
      {std::nullopt, true, false}, {"", true, true},    {"1", true, true},
      {"yes", true, true},         {"OFF", true, true}, {" off", true, true},
      {"0", false, true},          {"no", false, true}, {"off", false, true},
  };
  for (const Caso& c : casos) {
    const std::string nombre = c.valor ? std::string(*c.valor) : "(unset)";
    EXPECT_EQ(eventloop::interruptor_pacing(c.valor), c.pacing) << nombre;
    EXPECT_EQ(eventloop::redraw::interruptor_over(c.valor), c.over) << nombre;
  }
}

// A row of boxes, some with geometry keys, mounted and laid out.
struct Arbol {
  dravel_layout::LayoutTree tree;
  dravel_compositor::Mounted mounted;
  dravel_layout::ComputedLayout layout;
};
// Builds one box per entry under a row. Node 0 is the root, so entry i becomes node i + 1 and, at
// 10 px a box, starts at x = 10 * i. The geometry checks below rely on both numbers.
Arbol arbol(const std::vector<optional<uint64_t>>& claves) {
  using V = prueba::AppCuadro::Vista;
  V root;
  root.style.flex_direction = dravel_flex::FlexDirection::Row;
  std::vector<V> hijos;
  for (const optional<uint64_t>& clave : claves) {
    V v;
    v.style.size = {dravel_flex::Length::px(10), dravel_flex::Length::px(20)};
    if (clave) v = std::move(v).geometry_key(*clave);
    hijos.push_back(std::move(v));
  }
  root = std::move(root).children(std::move(hijos));
  Arbol a;
  a.mounted = dravel_compositor::render::montaje::mount(a.tree, std::move(root));
  // The boxes have fixed sizes, so the measuring callback can answer zero. The empty layout passed
  // last means there is no earlier result to reuse.
  a.layout = *a.tree.compute_with_measure_reciclando(
      a.mounted.root, 400, 300,
      [](dravel_flex::Size<optional<float>>, dravel_flex::Size<dravel_layout::AvailableSpace>,
         dravel_layout::NodeId) {
        return dravel_flex::Size<float>{0, 0};
      },
      dravel_layout::ComputedLayout{});
  return a;
}

// The publication and its frame number belong to the process and carry on from step to step, so
// this test expects that nothing was published before it.
TEST(Geometria, PublishedAfterFramesWithKeys) {
  // Views without keys never publish.
  Arbol sin = arbol({std::nullopt, std::nullopt});
  geometria::publicar_de(sin.mounted.nodes, sin.layout);
  EXPECT_EQ(geometria::cuadro(), 0u);
  EXPECT_FALSE(geometria::geometria());

  // The keys land on nodes 1, 3 and 4; node 2 has none and is missing from the measured list. Key
  // 7 appears twice on purpose.
  Arbol dos = arbol({7, std::nullopt, 9, 7});
  geometria::publicar_de(dos.mounted.nodes, dos.layout);
  std::shared_ptr<const geometria::Geometria> primera = geometria::geometria();
  ASSERT_TRUE(primera);
  EXPECT_EQ(primera->cuadro, 1u);
  ASSERT_EQ(primera->medidos.size(), 3u);
  EXPECT_EQ(primera->medidos[0].index, 1u);
  EXPECT_EQ(primera->medidos[1].index, 3u);
  EXPECT_EQ(primera->medidos[2].index, 4u);
  // The first in pre-order wins a shared key.
  EXPECT_EQ(primera->rect(7), (dravel_layout::Rect{0, 0, 10, 20}));
  // The keyless box still takes its place in the row, so the third box starts at x = 20.
  EXPECT_EQ(primera->rect(9), (dravel_layout::Rect{20, 0, 10, 20}));
  EXPECT_FALSE(primera->rect(8));

  // A frame without keys clears the publication; the snapshot taken stays as it was.
  geometria::publicar_de(sin.mounted.nodes, sin.layout);
  std::shared_ptr<const geometria::Geometria> segunda = geometria::geometria();
  ASSERT_TRUE(segunda);
  EXPECT_EQ(segunda->cuadro, 2u);
  // Once something has been published, a frame without keys counts as a publication too: the
  // number goes from 1 to 2 with an empty list. Otherwise readers would keep seeing the old boxes.
  EXPECT_TRUE(segunda->medidos.empty());
  EXPECT_EQ(primera->medidos.size(), 3u);

  // A keyed node that was not laid out is left out.
  Arbol suelto = arbol({5});
  // An empty layout stands for a node that was mounted but never measured. The frame is still
  // numbered.
  dravel_layout::ComputedLayout vacio;
  geometria::publicar_de(suelto.mounted.nodes, vacio);
  EXPECT_EQ(geometria::geometria()->cuadro, 3u);
  EXPECT_TRUE(geometria::geometria()->medidos.empty());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_ui
