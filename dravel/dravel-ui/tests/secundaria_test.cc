// A secondary window's render against the fake shell and GPU objects: its steps in order,
// what each failed acquire does, a render error, a resize, and the rebuild after a device
// loss with its secondary windows.
#include <gtest/gtest.h>

#include "app_entrada.h"
#include "eventloop/redraw.h"
#include "falsos.h"
#include "runtime.h"

namespace dravel_ui {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace cm = dravel_compositor;
using dravel_hal::SurfaceError;
using prueba::AppEntrada;
using prueba::SurfaceSecundariaFalsa;
using prueba::V;
using Pasos = std::vector<std::string>;

// The fill matters: it gives the box something to paint, so its scene differs from an empty one.
V caja(float x, float y, float w, float h) {
  V v;
  v.fill = dravel_scene::Color::rgb8(40, 80, 120);
  return prueba::en(x, y, w, h, std::move(v));
}

cm::ViewNode con_pintor() {
  V v = caja(10, 20, 60, 40);
  // The painter draws nothing. Its presence alone adds the painter and submit steps to a frame,
  // and the log shows the rectangle it was given, here the box's 10 20 60 40.
  v.raro().gpu_painter = std::make_shared<const cm::GpuPainter::element_type>(
      [](cm::GpuPaintTarget&, cm::PaintRect, uint32_t, uint32_t) {});
  return cm::ViewNode(prueba::raiz(std::move(v)));
}

cm::ViewNode sin_pintor() { return cm::ViewNode(prueba::raiz(caja(10, 20, 60, 40))); }

// A main window with the system's frame pipeline on the fake GPU objects, and secondary
// windows of 320 × 200 whose content the test sets.
struct Fixture : prueba::RuntimeFalso<AppEntrada> {
  Fixture() : RuntimeFalso(true) {
    // The view is static and is set before `resumed`, so the main window has it from its first
    // frame on.
    AppEntrada::vista = [] { return prueba::raiz(caja(0, 0, 50, 50)); };
    runtime.resumed(loop);
  }
  ~Fixture() { AppEntrada::vista = nullptr; }

  // Opens the window through the runtime's own event and then takes the last entry, so `key` must
  // not be open already: a known key adds no entry and the last one could be another window. The
  // steps are logged from here on to the shared log, including the notice before present.
  SecondaryState& abrir(uint64_t key, std::function<cm::ViewNode()> vista = sin_pintor) {
    runtime.user_event(loop, user_event::OpenWindow{"otra", key, 320, 200});
    SecondaryState& w = runtime.secondaries.back();
    w.vista = std::move(vista);
    ventana(runtime.secondaries.size() - 1).avisos_en = &falsos.registro;
    return w;
  }
  // Index `i` counts secondary windows. The loop counts the main window too, as 0, hence the shift
  // by one; this holds while no window has been closed and replaced.
  prueba::VentanaFalsa& ventana(size_t i) { return loop.ventana(i + 1); }
  void evento(size_t i, WindowEvent e) {
    runtime.window_event(loop, ventana(i).id(), std::move(e));
  }
  void redraw_main() { runtime.window_event(loop, loop.id_de(0), window_event::RedrawRequested{}); }
  SurfaceSecundariaFalsa& surface(size_t i) {
    // The cast is to a reference, so a surface of any other type throws instead of giving a null
    // pointer.
    return dynamic_cast<SurfaceSecundariaFalsa&>(*runtime.secondaries.at(i).surface);
  }
  RuntimeState& s() { return *runtime.state; }
  Pasos& pasos() { return falsos.registro.pasos; }
};

TEST(SecondaryRender, AcquireRenderPaintersSubmitNotifyPresentInThatOrder) {
  struct Caso {
    const char* nombre;
    std::function<cm::ViewNode()> vista;
    Pasos esperado;
  };
  const Caso casos[] = {
      {"sin pintor", sin_pintor, {"sec acquire", "sec render", "aviso de present", "sec present"}},
      {"con pintor",
       con_pintor,
       {"sec acquire", "sec render", "sec pintor gpu 10 20 60 40", "sec submit", "aviso de present",
        "sec present"}},
  };
  for (const Caso& c : casos) {
    Fixture f;
    SecondaryState& w = f.abrir(5, c.vista);
    // Opening the window has logged steps of its own; clearing them leaves only those of the frame
    // under test.
    f.pasos().clear();
    const int main_redraws = f.loop.ventana(0).redraws;
    f.evento(0, window_event::RedrawRequested{});
    EXPECT_EQ(f.pasos(), c.esperado) << c.nombre;
    // Laid out at its surface's size, painted whole, and kept.
    ASSERT_TRUE(w.render_cache) << c.nombre;
    // Node 0 is the root, which fills the surface's 320 × 200, and node 1 is the box placed at y =
    // 20.
    ASSERT_EQ(w.render_cache->mounted.nodes.size(), 2u);
    EXPECT_EQ(w.render_cache->layout.get(w.render_cache->mounted.nodes[0].layout_node)->w, 320.0f);
    EXPECT_EQ(w.render_cache->layout.get(w.render_cache->mounted.nodes[1].layout_node)->y, 20.0f);
    // The scene that reached the surface is the one kept in the window's state.
    EXPECT_EQ(f.surface(0).escena, w.scene.dump());
    EXPECT_NE(w.scene.dump(), dravel_scene::Scene().dump()) << "the box was painted";
    // Not through the main window's frame.
    EXPECT_EQ(f.loop.ventana(0).redraws, main_redraws);
  }
}

TEST(SecondaryRender, TheEmptyDefaultViewWithoutContent) {
  Fixture f;
  // Passing null replaces the helper's default view, so the window has no content function; the
  // empty view still mounts its root, one node.
  SecondaryState& w = f.abrir(5, nullptr);
  f.evento(0, window_event::RedrawRequested{});
  ASSERT_TRUE(w.render_cache);
  EXPECT_EQ(w.render_cache->mounted.nodes.size(), 1u);
}

TEST(SecondaryRender, AnOverLayerIsPaintedOverTheTree) {
  // The same boxes, the second once on the over-layer and once plainly after the first.
  auto escena = [](bool over) {
    Fixture f;
    SecondaryState& w = f.abrir(5, [over] {
      // This box covers x 30 to 90 and y 30 to 70, the first one x 10 to 70 and y 20 to 60. They
      // overlap, so the painting order is visible.
      V encima = caja(30, 30, 60, 40);
      encima.fill = dravel_scene::Color::rgb8(200, 30, 30);
      encima.over_layer = over;
      return cm::ViewNode(prueba::raiz(caja(10, 20, 60, 40), std::move(encima)));
    });
    f.evento(0, window_event::RedrawRequested{});
    return w.scene.dump();
  };
  EXPECT_EQ(escena(true), escena(false));
}

TEST(SecondaryRender, EachAcquireFailure) {
  struct Caso {
    SurfaceError::Kind kind;
    Pasos esperado;
    int redraws_secundaria;
    int redraws_main;
    bool device_lost;
  };
  // An occluded window waits and asks for nothing. A lost device asks both windows for a redraw,
  // since the rebuild happens in the main window's frame. The other errors configure the surface
  // again at its present size and try once more.
  const Caso casos[] = {
      {SurfaceError::Kind::Occluded, {"sec acquire"}, 0, 0, false},
      {SurfaceError::Kind::DeviceLost, {"sec acquire"}, 1, 1, true},
      {SurfaceError::Kind::Lost, {"sec acquire", "sec resize 400x300"}, 1, 0, false},
      {SurfaceError::Kind::Outdated, {"sec acquire", "sec resize 400x300"}, 1, 0, false},
      {SurfaceError::Kind::OutOfMemory, {"sec acquire", "sec resize 400x300"}, 1, 0, false},
      {SurfaceError::Kind::Timeout, {"sec acquire", "sec resize 400x300"}, 1, 0, false},
      {SurfaceError::Kind::Other, {"sec acquire", "sec resize 400x300"}, 1, 0, false},
  };
  for (const Caso& c : casos) {
    const std::string nombre = dravel_hal::depuracion(SurfaceError::of(c.kind));
    Fixture f;
    SecondaryState& w = f.abrir(5);
    // The resize also draws a frame, so a cache and a painted scene exist before the failure. The
    // new size shows that the later "sec resize" uses the current 400 × 300 and not the 320 × 200
    // it was opened with.
    f.evento(0, window_event::Resized{{400, 300}});  // its configured size from now on
    const std::string antes = w.scene.dump();
    f.pasos().clear();
    f.falsos.fallos_acquire_secundario = {SurfaceError::of(c.kind)};
    // Opening and resizing may already have asked for redraws, so only the difference from here on
    // is checked.
    const int sec = f.ventana(0).redraws, main = f.loop.ventana(0).redraws;
    f.evento(0, window_event::RedrawRequested{});
    EXPECT_EQ(f.pasos(), c.esperado) << nombre;
    EXPECT_EQ(f.ventana(0).redraws - sec, c.redraws_secundaria) << nombre;
    EXPECT_EQ(f.loop.ventana(0).redraws - main, c.redraws_main) << nombre;
    EXPECT_EQ(f.s().device_lost, c.device_lost) << nombre;
    EXPECT_EQ(w.scene.dump(), antes) << nombre << ": nothing painted";
    EXPECT_EQ(w.render_cache->layout.get(w.render_cache->mounted.nodes[0].layout_node)->w, 400.0f)
        << nombre;
  }
}

TEST(SecondaryRender, ARenderErrorIsReportedAndTheFrameStillPresented) {
  Fixture f;
  f.abrir(5);
  f.falsos.fallo_render_secundario = "sin memoria";
  f.pasos().clear();
  testing::internal::CaptureStderr();
  f.evento(0, window_event::RedrawRequested{});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "render secundario error: sin memoria\n");
  // These are the same four steps as in a good frame without a painter: the error does not cut the
  // frame short.
  EXPECT_EQ(f.pasos(), (Pasos{"sec acquire", "sec render", "aviso de present", "sec present"}));
}

TEST(SecondaryRender, AResizeResizesItsSurfaceAndLaysItOutAnew) {
  Fixture f;
  SecondaryState& w = f.abrir(5);
  f.pasos().clear();
  // No redraw event is sent: the resize alone draws the new frame, and the surface is resized
  // before it is acquired.
  f.evento(0, window_event::Resized{{400, 300}});
  EXPECT_EQ(f.pasos(), (Pasos{"sec resize 400x300", "sec acquire", "sec render", "aviso de present",
                              "sec present"}));
  EXPECT_EQ(w.render_cache->layout.get(w.render_cache->mounted.nodes[0].layout_node)->h, 300.0f);
}

TEST(SecondaryRender, ALossSeenThereRebuildsAtTheMainWindowsNextFrame) {
  Fixture f;
  f.abrir(5);
  f.abrir(6);
  // Both windows draw once so that each has a tree; only then can the test tell a kept tree from a
  // dropped one.
  f.evento(0, window_event::RedrawRequested{});
  f.evento(1, window_event::RedrawRequested{});
  ASSERT_TRUE(f.runtime.secondaries[0].render_cache);
  f.falsos.fallos_acquire_secundario = {SurfaceError::of(SurfaceError::Kind::DeviceLost)};
  f.evento(1, window_event::RedrawRequested{});
  ASSERT_TRUE(f.s().device_lost);

  // The first new surface cannot be made: that window keeps its old surface and its tree.
  f.falsos.surfaces_secundarias = {"surface lost", std::nullopt};
  f.pasos().clear();
  const int redraws0 = f.ventana(0).redraws, redraws1 = f.ventana(1).redraws;
  testing::internal::CaptureStderr();
  f.redraw_main();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "dravel-ui: no se pudo rehacer la surface de una ventana secundaria tras DeviceLost: "
            "surface lost\n"
            "dravel-ui: stack GPU reconstruido tras DeviceLost "
            "(device+surface+renderer+compositores+2 secundaria/s).\n");
  EXPECT_FALSE(f.s().device_lost);
  EXPECT_EQ(f.pasos().back(), "surface secundaria");
  EXPECT_EQ(std::count(f.pasos().begin(), f.pasos().end(), "rehacer"), 1);
  // Surfaces are numbered as they are made. The windows began with 1 and 2; the first keeps 1, and
  // the second gets 3.
  EXPECT_EQ(f.surface(0).numero, 1);
  EXPECT_TRUE(f.runtime.secondaries[0].render_cache);
  // The window that kept its old surface is not asked to draw, while the one with a new surface is
  // asked once.
  EXPECT_EQ(f.ventana(0).redraws, redraws0);
  EXPECT_EQ(f.surface(1).numero, 3);
  EXPECT_FALSE(f.runtime.secondaries[1].render_cache) << "dropped with the old device";
  EXPECT_EQ(f.ventana(1).redraws, redraws1 + 1);

  // Its next render mounts afresh on the new surface.
  f.evento(1, window_event::RedrawRequested{});
  ASSERT_TRUE(f.runtime.secondaries[1].render_cache);
  EXPECT_EQ(f.runtime.secondaries[1].render_cache->mounted.nodes.size(), 2u);
}

TEST(SecondaryRender, AFailedRebuildLeavesTheSecondaryWindowsAsTheyWere) {
  Fixture f;
  f.abrir(5);
  f.evento(0, window_event::RedrawRequested{});
  // The loss is set by hand here, so no failed acquire is needed and the main window's next frame
  // goes straight to the rebuild.
  f.s().device_lost = true;
  f.falsos.fallos_rehacer = {{ErrorGpu::Paso::Hal, "RequestDevice(perdido)"}};
  f.pasos().clear();
  testing::internal::CaptureStderr();
  f.redraw_main();
  // The text is not checked; the call ends the capture begun above.
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(f.s().device_lost);
  // The rebuild failed at the device, so no secondary surface was even tried: the window keeps
  // surface 1 and its tree, and the loss stays marked.
  EXPECT_EQ(std::count(f.pasos().begin(), f.pasos().end(), "surface secundaria"), 0);
  EXPECT_EQ(f.surface(0).numero, 1);
  EXPECT_TRUE(f.runtime.secondaries[0].render_cache);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_ui
