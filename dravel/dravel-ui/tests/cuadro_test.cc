// The main window's frame against the fake shell and GPU objects: the full frame's steps in
// order, the retained-scene shortcut and what breaks it, layout builders, the census, the
// acquire failure policy, over-layer tiles and their cache, the rebuild after a device loss,
// hover messages and the cursor, and the gestures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app_cuadro.h"
#include "eventloop/perf.h"
#include "eventloop/redraw.h"
#include "falsos.h"
#include "runtime.h"

namespace dravel_ui {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::AppCuadro;
using V = AppCuadro::Vista;
using dravel_flex::Length;
using dravel_hal::SurfaceError;
using namespace std::chrono_literals;

// The box is opaque so that a frame with it has something to paint; con_tooltip clears the fill
// where it needs a box that takes up room and draws nothing.
V caja(float w, float h) {
  V v;
  v.style.size = {Length::px(w), Length::px(h)};
  v.fill = dravel_scene::Color::rgb8(40, 80, 120);
  return v;
}

// The root fills the window and lays its children out in a row from the left edge. The pointer
// tests count on that: in fila(caja(50, 10), v), v starts at x = 50.
V fila(std::vector<V> hijos) {
  V root;
  root.style.size = {Length::percent(1.0f), Length::percent(1.0f)};
  root.style.flex_direction = dravel_flex::FlexDirection::Row;
  return std::move(root).children(std::move(hijos));
}
// Takes views as separate arguments and moves them one by one into a vector, which a braced
// initializer list would copy. The last call passes a vector, not a view, so it picks the overload
// above and does not recurse.
template <typename... T>
V fila(V primero, T... resto) {
  std::vector<V> hijos;
  hijos.push_back(std::move(primero));
  (hijos.push_back(std::move(resto)), ...);
  return fila(std::move(hijos));
}

// Drives a runtime over the fakes with one window, already resumed when the constructor ends. Two
// logs are kept: pasos holds the steps the frame code reports, and falsos.registro.pasos holds the
// calls that reached the fake shell and GPU. "acquire" and "present" occur in both, so a check
// must pick its log.
struct Fixture : prueba::RuntimeFalso<AppCuadro> {
  // Filled by the callback handed to Cuadros. hubo reads this log, while veces counts in the
  // fakes' log.
  std::vector<std::string> pasos;

  explicit Fixture(std::function<V(const AppCuadro::Model&)> vista = nullptr,
                   bool hal_en_un_hilo = false)
      : RuntimeFalso(true) {
    // The view function and its call counter are static, shared by every fixture of the process,
    // so they are set here before the runtime can ask for a view.
    AppCuadro::vista = std::move(vista);
    AppCuadro::vistas = 0;
    // Has to be in place before resumed. With true, the device, surface and renderer are finished
    // during the first redraw and show up in its log; with false, that log begins at the acquire.
    falsos.hal_en_un_hilo = hal_en_un_hilo;
    // The callback captures this, so the fixture must stay where it was built. The step names come
    // as views and are copied into strings.
    servicios.cuadros = std::make_shared<eventloop::redraw::Cuadros>(
        [this](std::string_view paso) { pasos.emplace_back(paso); });
    runtime.resumed(loop);
    // Drops what the resume logged, so that a test's first redraw starts from an empty GPU log.
    falsos.registro.pasos.clear();
  }
  // Clears the static view function, so that nothing a test's lambda captured outlives the test.
  ~Fixture() { AppCuadro::vista = nullptr; }

  // Delivers the redraw event directly and synchronously, whether or not the window asked for one.
  // Requests are counted apart, in the window's redraws.
  void redraw() { runtime.window_event(loop, loop.id_de(0), window_event::RedrawRequested{}); }
  void evento(WindowEvent e) { runtime.window_event(loop, loop.id_de(0), std::move(e)); }
  // Needs a state, which the resume in the constructor has made; the closing-window test asserts
  // that it is still there before using this.
  RuntimeState& s() { return *runtime.state; }
  prueba::VentanaFalsa& main() { return loop.ventana(0); }
  // Looks for a step in the frame's own log, not in the GPU log.
  bool hubo(std::string_view paso) const {
    return std::find(pasos.begin(), pasos.end(), paso) != pasos.end();
  }
  // Counts whole entries of the GPU log, so "scratch 96x64" does not count "render scratch".
  int veces(std::string_view paso) const {
    return static_cast<int>(
        std::count(falsos.registro.pasos.begin(), falsos.registro.pasos.end(), paso));
  }
  // Empties both logs together. Called between two redraws, it leaves just the second one's steps
  // to check; counters such as vistas and the window's redraws keep their values.
  void olvidar() {
    pasos.clear();
    falsos.registro.pasos.clear();
  }
};

TEST(FullFrame, RunsItsStepsInOrder) {
  Fixture f([](const AppCuadro::Model&) {
    return fila(caja(100, 50), V().text("hola", 14, dravel_scene::Color::rgb8(0, 0, 0)));
  });
  // A wheel movement left waiting is what adds "rueda" at the end; the frames below that have none
  // stop at "a11y".
  f.s().pending_wheel = std::pair{0.0f, 1.0f};
  f.redraw();
  const std::vector<std::string> esperado{"acquire", "view",      "mount",   "layout", "anim",
                                          "hits",    "paint",     "ripples", "foco",   "render",
                                          "present", "geometria", "a11y",    "rueda"};
  EXPECT_EQ(f.pasos, esperado);
  // The GPU log has no entry for the steps that run on the CPU, such as view, layout and paint.
  const std::vector<std::string> gpu{"acquire", "render", "present", "arbol publicado"};
  EXPECT_EQ(f.falsos.registro.pasos, gpu);
  ASSERT_TRUE(f.s().render_cache);
  // The root, the box and the text.
  EXPECT_EQ(f.s().render_cache->mounted.nodes.size(), 3u);
  ASSERT_TRUE(f.s().cuadro->ultimo_cuadro);
  EXPECT_EQ(f.s().cuadro->ultimo_cuadro->width, 1040u);
  // Neither blur, filter, GPU painter nor over-layer is in the tree, so the frame needs no extra
  // GPU passes.
  EXPECT_EQ(f.s().cuadro->ultimo_cuadro->pases, PasesGpu::No);
  EXPECT_EQ(f.main().avisos_de_present, 1);
  // Nothing moves: no further frame is asked for.
  EXPECT_EQ(f.main().redraws, 1);  // the resume's
}

// With the device made on another thread, the frame is built and rasterised before the stack is
// finished. "acquire" therefore moves from first place to just before "render".
TEST(FullFrame, TheFirstFrameOfAStackStillMakingItsDeviceIsRasterisedBeforeItsAcquire) {
  const auto vista = [](const AppCuadro::Model&) {
    return fila(caja(100, 50), V().text("hola", 14, dravel_scene::Color::rgb8(0, 0, 0)));
  };
  Fixture f(vista, true);
  f.redraw();
  // Built at the window's size while the device is made, rasterised ahead; the stack is
  // finished and the frame acquired after.
  const std::vector<std::string> esperado{"view",    "mount",     "layout", "anim",    "hits",
                                          "paint",   "ripples",   "foco",   "acquire", "render",
                                          "present", "geometria", "a11y"};
  EXPECT_EQ(f.pasos, esperado);
  const std::vector<std::string> gpu{
      "adelantar 1040x680", "hal", "surface", "renderer", "pases", "acquire", "render", "present",
      "arbol publicado"};
  EXPECT_EQ(f.falsos.registro.pasos, gpu);
  // Once the stack is finished the flag drops, and the following frames take the usual path.
  EXPECT_FALSE(f.s().gpu_pendiente);
  EXPECT_EQ(f.main().avisos_de_present, 1);

  // The next frames are the usual ones.
  f.olvidar();
  // Without the invalidation the second redraw would present the retained scene, and "arbol
  // publicado" would be missing from the log.
  f.s().invalidar_render();
  f.redraw();
  EXPECT_EQ(f.falsos.registro.pasos,
            (std::vector<std::string>{"acquire", "render", "present", "arbol publicado"}));

  // A device that could not be made ends the program, as it does at the resume.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the threadsafe style the statement runs in a child process that starts the test program
  // anew, so the second fixture leaves the static view of this process alone.
  EXPECT_DEATH(
      {
        Fixture g(vista, true);
        g.falsos.fallo_hal = "no GPU adapter available";
        g.redraw();
      },
      "hal: no GPU adapter available");
}

TEST(FullFrame, TheSelectionIsHighlightedAfterTheGhostsThroughTheRepaintCache) {
  Fixture f([](const AppCuadro::Model&) {
    V texto = V().text("cuadro", 14, dravel_scene::Color::rgb8(0, 0, 0));
    texto.raro().selectable = 9;
    // The text sits under a repaint boundary with key 3, so its painting can be reused from the
    // cache. The vector is built in a lambda so that the text can be moved in.
    return fila(caja(100, 50), V().children([&] {
                                    std::vector<V> v;
                                    v.push_back(std::move(texto));
                                    return v;
                                  }())
                                   .repaint_boundary(3));
  });
  f.redraw();
  EXPECT_FALSE(f.hubo("seleccion")) << "nothing is selected";
  // A copy, not a reference: the next full frame replaces the scene it is compared with.
  const dravel_scene::Scene sin_seleccion = f.s().cuadro->scene;
  // The cache's counters run on from frame to frame, so the next frame is judged by how they
  // differ from these values.
  const uint64_t aciertos = f.s().cuadro->repaint_cache.hits,
                 fallos = f.s().cuadro->repaint_cache.misses;

  // A new selection is a full frame: the text's boundary comes from the cache, the highlight
  // is painted over it, after the exit ghosts and before the ripples.
  f.olvidar();
  // The 9 is the selectable key given to the text above; it ties the selection to that node.
  f.s().selection = Seleccion{1, 4, 9, false};
  f.s().invalidar_render();
  f.redraw();
  const std::vector<std::string> esperado{"acquire", "view",    "mount",     "layout",  "anim",
                                          "hits",    "paint",   "seleccion", "ripples", "foco",
                                          "render",  "present", "geometria", "a11y"};
  EXPECT_EQ(f.pasos, esperado);
  // More hits with unchanged misses show that the boundary was reused although the frame was a
  // full one.
  EXPECT_GT(f.s().cuadro->repaint_cache.hits, aciertos);
  EXPECT_EQ(f.s().cuadro->repaint_cache.misses, fallos) << "the tree was not painted again";
  EXPECT_NE(f.s().cuadro->scene, sin_seleccion);
  const dravel_scene::Scene con_seleccion = f.s().cuadro->scene;

  // Nothing changed since: the retained scene, highlight and all, with no paint work.
  f.olvidar();
  // No invalidation this time, so the selection stays set and its highlight comes with the
  // retained scene instead of being painted again.
  f.redraw();
  EXPECT_TRUE(f.hubo("retenido"));
  EXPECT_FALSE(f.hubo("paint"));
  EXPECT_FALSE(f.hubo("seleccion"));
  EXPECT_EQ(f.s().cuadro->scene, con_seleccion);
}

// What the last frame showed, or what happened since, and whether the next redraw must
// build a full frame.
struct CasoAtajo {
  // Names the case in the failure trace, since all cases run through the same loop.
  const char* nombre;
  // Null stands for a plain 10 × 10 box, which by itself leaves the shortcut open.
  std::function<V(const AppCuadro::Model&)> vista;
  // For what the first frame must already show, such as a ripple in progress.
  std::function<void(Fixture&)> antes;  // before the first frame
  // Runs after the first frame and before the logs are cleared, so what it logs does not count for
  // the second.
  std::function<void(Fixture&)> entre;  // between the two frames
  // True when the second redraw must report "view", false when it must report "retenido".
  bool completo;
};

// For cases that differ in one rarely used property: poner sets it on a 60 × 40 box, and the rest
// of the tree stays the same.
V con_raro(std::function<void(dravel_compositor::ViewRare&)> poner) {
  V v = caja(60, 40);
  poner(v.raro());
  return fila(std::move(v));
}

// Each case draws two frames and looks at the second. Some cases change something in between.
// Others change nothing, but the first frame showed something the retained scene cannot stand for,
// such as a running animation or a blur.
TEST(Shortcut, SecondRedrawPresentsTheRetainedSceneUnlessSomethingChanged) {
  const std::vector<CasoAtajo> casos{
      {"nada cambió", nullptr, nullptr, nullptr, false},
      {"invalidado", nullptr, nullptr, [](Fixture& f) { f.s().invalidar_render(); }, true},
      {"resize", nullptr, nullptr,
       [](Fixture& f) {
         // Window and surface sizes are changed by hand with no Resized event, so the redraw
         // itself has to notice that the retained scene has another size.
         f.main().tamano = PhysicalSize{800, 600};
         f.falsos.tamano = PhysicalSize{800, 600};
       },
       true},
      {"ripple",
       [](const AppCuadro::Model&) {
         // The ripple's key, 7, is the one triggered before the first frame; the two must match
         // for the ripple to belong to this box.
         return con_raro([](auto& r) {
           r.ripple =
               dravel_compositor::RippleSpec{dravel_scene::Color::rgb8(255, 255, 255), 7, 400ms};
         });
       },
       [](Fixture& f) {
         // Started at the fakes' current time with 400 ms to run, so it is still in progress when
         // the second redraw comes.
         f.s().cuadro->ripples.trigger(7, 5, 5, dravel_scene::Color::rgb8(255, 255, 255), 400ms,
                                       f.falsos.ahora);
       },
       nullptr, true},
      {"animación",
       [](const AppCuadro::Model&) {
         // An enter animation, 300 ms long, begins with the node's first frame, so the second
         // frame cannot be a repeat of the first.
         return con_raro([](auto& r) {
           dravel_compositor::AnimSpec anim;
           anim.key = 5;
           anim.enter = true;
           anim.enter_transform = dravel_scene::Affine::translate(0, 20);
           anim.duration = 300ms;
           r.anim = anim;
         });
       },
       nullptr, nullptr, true},
      {"blur",
       [](const AppCuadro::Model&) { return con_raro([](auto& r) { r.backdrop_blur = 4.0f; }); },
       nullptr, nullptr, true},
      {"filtro",
       [](const AppCuadro::Model&) {
         return con_raro([](auto& r) { r.filters = {dravel_compositor::FilterColorMatrix{}}; });
       },
       nullptr, nullptr, true},
      {"pintor gpu",
       [](const AppCuadro::Model&) {
         // This painter draws nothing. Its presence in the tree is enough to rule the shortcut
         // out.
         return con_raro([](auto& r) {
           r.gpu_painter = std::make_shared<const dravel_compositor::GpuPainter::element_type>(
               [](dravel_compositor::GpuPaintTarget&, dravel_compositor::PaintRect, uint32_t,
                  uint32_t) {});
         });
       },
       nullptr, nullptr, true},
      {"over-layer",
       [](const AppCuadro::Model&) {
         // The box has a fill, so the over-layer has content to composite. An over-layer without
         // content leaves the shortcut open, as a test below checks.
         V v = caja(60, 40);
         v.over_layer = true;
         return fila(std::move(v));
       },
       nullptr, nullptr, true},
      {"pulsación larga pendiente", nullptr, nullptr,
       [](Fixture& f) {
         // The long press falls due one second from now. While it is pending the redraw takes the
         // full path, though nothing on screen has changed.
         f.s().long_press = LongPress{f.falsos.ahora + 1s, Message(AppCuadro::Msg{"larga"})};
       },
       true},
  };
  for (const CasoAtajo& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Fixture f(caso.vista ? caso.vista : [](const AppCuadro::Model&) { return fila(caja(10, 10)); });
    if (caso.antes) caso.antes(f);
    f.redraw();
    // The first frame has no scene to retain, so it must be full; without this check the
    // comparison below would prove nothing.
    ASSERT_TRUE(f.hubo("view"));
    if (caso.entre) caso.entre(f);
    f.olvidar();
    // Taken after the first frame: a retained frame must not call the application's view function
    // at all.
    const int vistas = AppCuadro::vistas;
    f.redraw();
    EXPECT_EQ(f.hubo("view"), caso.completo);
    EXPECT_EQ(f.hubo("retenido"), !caso.completo);
    if (!caso.completo) {
      for (const char* paso : {"mount", "layout", "paint", "geometria", "a11y"})
        EXPECT_FALSE(f.hubo(paso)) << paso;
      EXPECT_EQ(AppCuadro::vistas, vistas);
      // The accessibility tree is not published again, since the retained scene shows the same
      // content.
      EXPECT_EQ(f.falsos.registro.pasos,
                (std::vector<std::string>{"acquire", "render", "present"}));
    }
  }
}

// One redraw makes two attempts: the retained frame's acquire fails, then the full frame acquires
// again and presents. The failure costs no frame.
TEST(Shortcut, AnAcquireFailureOfTheRetainedFrameFallsThroughToTheFullFrame) {
  Fixture f([](const AppCuadro::Model&) { return fila(caja(10, 10)); });
  f.redraw();
  f.olvidar();
  // Failures are queued and used up one per acquire, so the second attempt succeeds.
  f.falsos.fallos_acquire = {SurfaceError::of(SurfaceError::Kind::Outdated)};
  f.redraw();
  EXPECT_TRUE(f.hubo("retenido"));
  EXPECT_TRUE(f.hubo("view"));
  EXPECT_EQ(f.veces("acquire"), 2);
  EXPECT_EQ(f.veces("present"), 1);
}

// The layout builder's first pass lays out the view it then expands: the application is asked
// for its view once a frame.
TEST(FullFrame, ALayoutBuilderBuildsTheViewOnceAndGetsItsLaidOutSize) {
  // The box is laid out at 300 × 40 first; the builder then gets that size as its constraints and
  // returns a text that spells it out.
  Fixture f([](const AppCuadro::Model&) {
    V medida = caja(300, 40);
    medida = std::move(medida).layout_builder([](dravel_compositor::Constraints c) {
      return V().text(std::to_string(int(c.width)) + "x" + std::to_string(int(c.height)), 12,
                      dravel_scene::Color::rgb8(0, 0, 0));
    });
    return fila(std::move(medida));
  });
  f.redraw();
  // The expansion works on the view already obtained. A second call would count 2 here.
  EXPECT_EQ(AppCuadro::vistas, 1);
  ASSERT_TRUE(f.s().render_cache);
  const auto& nodes = f.s().render_cache->mounted.nodes;
  // The search goes through the mounted nodes because the text exists only once the builder has
  // run. Nodes without text are passed over before their content is read.
  EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [](const dravel_compositor::MountedNode& n) {
    return n.text && n.text->content == "300x40";
  }));
}

TEST(FullFrame, TheCensusIsTakenOncePerProcess) {
  // Must come before the first call to interval(), whose answer is kept for the process. If an
  // earlier test has already caused that read, the variable has no effect and the test is skipped.
  setenv("DRAVEL_PERF", "1000", 1);
  if (!eventloop::perf::interval()) GTEST_SKIP() << "DRAVEL_PERF was read before this test";
  Fixture f([](const AppCuadro::Model&) { return fila(caja(10, 10), caja(20, 20)); });
  for (int i = 0; i < 3; ++i) {
    // Makes each of the three redraws a full one, so three views against one census show that the
    // census does not repeat with the frames.
    f.s().invalidar_render();
    f.redraw();
  }
  EXPECT_EQ(std::count(f.pasos.begin(), f.pasos.end(), "censo"), 1);
  EXPECT_EQ(std::count(f.pasos.begin(), f.pasos.end(), "view"), 3);
}

TEST(Acquire, ThreeLinesThenSilenceAndTheEighthFailureRebuilds) {
  Fixture f([](const AppCuadro::Model&) { return fila(caja(10, 10)); });
  // Nine failures: seven that skip the frame, the eighth that rebuilds, and one more to show that
  // the count starts over.
  f.falsos.fallos_acquire.assign(9, SurfaceError::of(SurfaceError::Kind::Timeout));
  testing::internal::CaptureStderr();
  std::vector<int> pedidos;
  for (int i = 0; i < 7; ++i) {
    // Counts the requests of this redraw alone. A skipped frame must ask for another one, or the
    // window would keep its old content until some other event came.
    const int antes = f.main().redraws;
    f.redraw();
    pedidos.push_back(f.main().redraws - antes);
  }
  EXPECT_EQ(pedidos, std::vector<int>(7, 1));
  EXPECT_FALSE(f.s().device_lost);
  f.redraw();  // the eighth: the stack is rebuilt at the end of the redraw
  f.redraw();  // a ninth failure counts from one again
  const std::string err = testing::internal::GetCapturedStderr();
  // Failures four to seven print nothing. The eighth reports the rebuild, and the last line says
  // 1/8 again because the rebuild reset the count.
  EXPECT_EQ(err,
            "dravel-ui: acquire falló (Timeout), salteo el frame (1/8)\n"
            "dravel-ui: acquire falló (Timeout), salteo el frame (2/8)\n"
            "dravel-ui: acquire falló (Timeout), salteo el frame (3/8)\n"
            "dravel-ui: 8 acquire fallidos seguidos (último: Timeout) → rehago el stack GPU\n"
            "dravel-ui: stack GPU reconstruido tras DeviceLost "
            "(device+surface+renderer+compositores+0 secundaria/s).\n"
            "dravel-ui: acquire falló (Timeout), salteo el frame (1/8)\n");
  EXPECT_EQ(f.veces("rehacer"), 1);
  EXPECT_FALSE(f.s().device_lost);
  // The acquire comes before the view here, so none of these nine frames got as far as asking for
  // it.
  EXPECT_FALSE(f.hubo("view"));
}

TEST(Acquire, AnOccludedWindowSkipsTheFrameSilentlyAndAsksForNoOther) {
  Fixture f([](const AppCuadro::Model&) { return fila(caja(10, 10)); });
  f.falsos.fallos_acquire = {SurfaceError::of(SurfaceError::Kind::Occluded)};
  // The counter belongs to the process and other tests may have raised it, so the check is against
  // its value from before.
  const uint64_t tapados = eventloop::perf::OCLUIDOS.load();
  const int redraws = f.main().redraws;
  testing::internal::CaptureStderr();
  f.redraw();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Unlike after a timeout, asking again would only spin while the window stays covered.
  EXPECT_EQ(f.main().redraws, redraws);
  EXPECT_EQ(eventloop::perf::OCLUIDOS.load(), tapados + 1);
  // The redraw ended at the acquire, so no tree was built and nothing was cached.
  EXPECT_FALSE(f.s().render_cache);
}

TEST(Acquire, ADeviceLossRebuildsAndTheNextFrameIsFull) {
  Fixture f([](const AppCuadro::Model&) { return fila(caja(10, 10)); });
  f.redraw();
  f.olvidar();
  f.falsos.fallos_acquire = {SurfaceError::of(SurfaceError::Kind::DeviceLost)};
  // Used up one per rebuild: the first attempt fails making the device, the second making the
  // renderer, and the third finds the queue empty. The two steps have different messages, both
  // checked below.
  f.falsos.fallos_rehacer = {{ErrorGpu::Paso::Hal, "RequestDevice(perdido)"},
                             {ErrorGpu::Paso::Renderer, "dravel-scene-cairo init: sin memoria"}};
  testing::internal::CaptureStderr();
  f.redraw();  // the retained frame meets the loss; the first rebuild fails
  EXPECT_TRUE(f.s().device_lost);
  f.redraw();  // the old surface answers DeviceLost again; the second rebuild fails
  f.redraw();  // and the third succeeds
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "dravel-ui: rebuild de device tras DeviceLost falló: RequestDevice(perdido); "
            "reintento al próximo frame\n"
            "dravel-ui: el renderer no se pudo reinicializar tras DeviceLost: dravel-scene-cairo "
            "init: sin memoria; reintento al próximo frame\n"
            "dravel-ui: stack GPU reconstruido tras DeviceLost "
            "(device+surface+renderer+compositores+0 secundaria/s).\n");
  // Once per rebuild attempt, the failed ones included: the old surface is let go before a new
  // stack is tried.
  EXPECT_EQ(f.veces("soltar vk surface"), 3);
  EXPECT_FALSE(f.s().device_lost);
  // With no record of a last frame there is nothing to retain, which makes the next redraw a full
  // one.
  EXPECT_FALSE(f.s().cuadro->ultimo_cuadro);
  f.olvidar();
  f.redraw();
  EXPECT_TRUE(f.hubo("view"));
}

// A window destroyed from outside before the loop has read of it: the surface the first
// frame cannot make for it, an acquire that fails for it, or a rebuild that cannot be made
// for it, is the window's close. The loop is asked to end, nothing more is presented, the
// failure leads to no rebuild and nothing is reported. The same surface failure for a window
// still there ends the program.
TEST(VentanaIda, WhatFailsForAWindowGoneEndsTheLoopAsAClose) {
  const auto vista = [](const AppCuadro::Model&) { return fila(caja(10, 10)); };
  struct Caso {
    const char* nombre;
    // With true the surface is made during the first redraw, where its failure can be provoked
    // after the fixture exists.
    bool hal_en_un_hilo;
    bool cuadro_antes;  // a first frame is drawn before the window goes
    // Sets up the loss of the window and the failure that goes with it, after the optional first
    // frame.
    std::function<void(Fixture&)> preparar;
    bool rehace = false;  // a rebuild was due before the window went; the retained frame shows
  };
  const Caso casos[] = {
      {"the first frame's surface", true, false,
       [](Fixture& f) { f.falsos.ventana_destruida_en_surface = true; }},
      {"the first frame's acquire", false, false,
       [](Fixture& f) {
         // For a window still there, a timeout would print a line and ask for another frame.
         f.main().destruida = true;
         f.falsos.fallos_acquire = {SurfaceError::of(SurfaceError::Kind::Timeout)};
       }},
      {"the retained frame's acquire", false, true,
       [](Fixture& f) {
         // For a window still there, this would start a rebuild; here none may be attempted.
         f.main().destruida = true;
         f.falsos.fallos_acquire = {SurfaceError::of(SurfaceError::Kind::DeviceLost)};
       }},
      {"the rebuild after a loss", false, true,
       [](Fixture& f) {
         // The redraw first presents the retained frame and then tries the rebuild that was due.
         // That is why this case expects one "present" and one "rehacer", the others none.
         f.s().device_lost = true;
         f.main().destruida = true;
         f.falsos.fallos_rehacer = {{ErrorGpu::Paso::Hal, "NoAdapter"}};
       },
       true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Fixture f(vista, caso.hal_en_un_hilo);
    if (caso.cuadro_antes) f.redraw();
    caso.preparar(f);
    f.olvidar();
    testing::internal::CaptureStderr();
    f.redraw();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(f.loop.salida_pedida);
    // Asking the loop to end does not tear the state down: it stays until the loop does end, so
    // events that still arrive find it.
    ASSERT_TRUE(f.runtime.state);
    EXPECT_TRUE(f.s().ventana_ida);
    EXPECT_EQ(f.veces("rehacer"), caso.rehace ? 1 : 0);
    EXPECT_EQ(f.veces("present"), caso.rehace ? 1 : 0);
    // Another frame asked for before the loop ends draws nothing.
    f.olvidar();
    f.redraw();
    // With ventana_ida set, the redraw returns before reaching the acquire.
    EXPECT_TRUE(f.falsos.registro.pasos.empty());
  }

  // The same stage of the first frame, with the window still there: the failure is not a close,
  // and its message must reach the error output.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Fixture g(vista, true);
        g.falsos.fallo_surface = "create_surface failed: la surface no ofrece ningún formato";
        g.redraw();
      },
      "surface: create_surface failed: la surface no ofrece");
}

// The box arrives with its margin already added. Its edges go outwards to multiples of 32 and are
// then cut to the frame. When no usable region comes out, the whole frame is used.
TEST(OverLayer, RegionsSnapToTilesInsideTheFrame) {
  using dravel_compositor::render::capas::OverBox;
  using eventloop::redraw::RegionOver;
  struct Caso {
    std::optional<OverBox> box;
    bool fullframe;
    // The last value tells a cut region (true) from the whole frame (false).
    RegionOver region;
  };
  const RegionOver entero{0, 0, 1040, 680, false};
  // First case: x from 100.5 to 180 becomes 96 to 192, y from 40 to 70 becomes 32 to 96, giving 96
  // × 64. In the fourth, 1000 snaps to 992 and the right edge stops at 1040, leaving 48. A top of
  // 704 lies below the frame and gives the whole frame, but 700 snaps to 672, still inside 680,
  // and leaves a strip 8 high.
  const std::vector<Caso> casos{
      {OverBox{100.5f, 40, 180, 70}, false, {96, 32, 96, 64, true}},
      {OverBox{0, 0, 32, 32}, false, {0, 0, 32, 32, true}},
      {OverBox{-20, -5, 10, 10}, false, {0, 0, 32, 32, true}},
      {OverBox{1000, 650, 1100, 700}, false, {992, 640, 48, 40, true}},
      {OverBox{1100, 10, 1200, 50}, false, entero},
      {OverBox{10, 704, 50, 800}, false, entero},
      {OverBox{10, 700, 50, 800}, false, {0, 672, 64, 8, true}},
      {OverBox{100.5f, 40, 180, 70}, true, entero},
      {std::nullopt, false, entero},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(eventloop::redraw::region_over(c.box, 1040, 680, c.fullframe), c.region)
        << (c.box ? c.box->x0 : -1) << " " << c.fullframe;
  // Converting a negative, NaN or too large float to an unsigned integer is undefined in C++, so
  // these values are pinned: 0 for the first two, the largest 32-bit value for the third.
  EXPECT_EQ(eventloop::redraw::saturar_u32(-1.0f), 0u);
  EXPECT_EQ(eventloop::redraw::saturar_u32(std::nanf("")), 0u);
  EXPECT_EQ(eventloop::redraw::saturar_u32(1e20f), 4294967295u);
  EXPECT_EQ(eventloop::redraw::saturar_u32(96.0f), 96u);
}

// A tooltip below an invisible spacer: the 100 × 40 spacer pushes the 80 × 30 over-layer box down
// to y = 40.
V con_tooltip(const AppCuadro::Model&) {
  V tip = caja(80, 30);
  tip.over_layer = true;
  V hueco = caja(100, 40);
  // Keeps its size in the layout but paints nothing.
  hueco.fill.reset();
  V columna;
  columna.style.flex_direction = dravel_flex::FlexDirection::Column;
  std::vector<V> dentro;
  dentro.push_back(std::move(hueco));
  dentro.push_back(std::move(tip));
  return fila(std::move(columna).children(std::move(dentro)));
}

TEST(OverLayer, AnUnchangedOverLayerIsRenderedOnceAndCompositedEveryFrame) {
  // These switches change which passes run, so the counts below hold only with none of them set.
  if (eventloop::redraw::over_off() || eventloop::redraw::over_nocache() ||
      eventloop::redraw::over_fullframe())
    GTEST_SKIP() << "over-layer switches set in the environment";
  Fixture f(&con_tooltip);
  f.redraw();
  f.redraw();  // the over-layer pass rules the shortcut out
  // The tooltip at (0, 40) 80 × 30, 8 pixels more on every side, snapped out to tiles.
  EXPECT_EQ(f.veces("scratch 96x64"), 2);
  // The second frame finds the over scene unchanged and reuses the pixels of the first.
  EXPECT_EQ(f.veces("render scratch"), 1);
  // Compositing cannot be skipped, because each frame is drawn into a newly acquired image.
  EXPECT_EQ(f.veces("componer 0 32 96 64"), 2);
  EXPECT_EQ(f.veces("submit"), 2);
}

// Over content that draws nothing: no scratch, no composite, no submit, and the next redraw
// presents the retained scene.
TEST(OverLayer, OverContentThatDrawsNothingIsNotComposited) {
  // Two ways for the over-layer to come out empty: a painter that adds nothing to the scene, and a
  // node that the layout gives no area.
  if (eventloop::redraw::over_off()) GTEST_SKIP() << "DRAVEL_OVER_OFF set in the environment";
  struct Caso {
    const char* nombre;
    std::function<V(const AppCuadro::Model&)> vista;
  };
  const Caso casos[] = {
      {"an over painter that draws nothing",
       [](const AppCuadro::Model&) {
         V v = caja(60, 40);
         v.raro().over_painter = std::make_shared<const dravel_compositor::Painter::element_type>(
             [](dravel_scene::Scene&, dravel_text::Typesetter&, dravel_compositor::PaintRect) {});
         return fila(std::move(v));
       }},
      {"a hidden over-layer node, without an area",
       [](const AppCuadro::Model&) {
         V v = caja(60, 40);
         v.over_layer = true;
         // The node stays in the tree, still marked as over-layer, but takes no space.
         v.style.display = dravel_flex::Display::None;
         return fila(caja(10, 10), std::move(v));
       }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Fixture f(caso.vista);
    f.redraw();
    // The step does run; it is the content, once gathered, that turns out empty.
    ASSERT_TRUE(f.hubo("over"));
    // Compared by prefix because these entries carry sizes and positions.
    for (const std::string& paso : f.falsos.registro.pasos)
      EXPECT_FALSE(paso.starts_with("scratch") || paso.starts_with("componer")) << paso;
    EXPECT_EQ(f.veces("submit"), 0);
    // Recording no passes is what lets the next redraw take the shortcut.
    EXPECT_EQ(f.s().cuadro->ultimo_cuadro->pases, PasesGpu::No);
    f.olvidar();
    f.redraw();
    EXPECT_TRUE(f.hubo("retenido"));
    EXPECT_FALSE(f.hubo("view"));
  }
}

TEST(OverLayer, TheDiagnosticLinesSayWhatWasCutAndWhatChanged) {
  setenv("DRAVEL_DEBUG_OVER", "0", 1);  // any value, "0" too
  // Skipped with the cache off as well, since the second frame could then not be a hit.
  if (!eventloop::redraw::over_debug() || eventloop::redraw::over_nocache())
    GTEST_SKIP() << "the over-layer switches were read before this test";
  Fixture f(&con_tooltip);
  testing::internal::CaptureStderr();
  // The first redraw has to render the scratch and the second can reuse it, which yields one miss
  // and one hit.
  f.redraw();
  f.redraw();
  const std::string err = testing::internal::GetCapturedStderr();
  // 96 × 64 is 6144 pixels out of 1040 × 680 = 707200, or 0.87 %, printed as 0.9.
  const std::string recorte = "[over] recorte 96x64 en (0,32) — 0.9% del frame 1040x680\n";
  EXPECT_EQ(err.substr(0, recorte.size()), recorte);
  // On the first frame there is no earlier scene to compare with, so every part is listed as
  // changed.
  EXPECT_NE(err.find("[over] falla   scratch 96x64 reusa=false cambió: path_tags,path_data,"
                     "draw_tags,draw_data,transforms,resources | \n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[over] ACIERTO scratch 96x64 reusa=true cambió: nada | \n"),
            std::string::npos)
      << err;
}

TEST(OverLayer, SwitchedOffNothingOfItIsDrawn) {
  setenv("DRAVEL_OVER_OFF", "", 1);
  // The switch is read once per process, so setting it here has no effect if an earlier test has
  // already used it.
  if (!eventloop::redraw::over_off()) GTEST_SKIP() << "DRAVEL_OVER_OFF was read before this test";
  Fixture f(&con_tooltip);
  f.redraw();
  // The tree still holds the tooltip; the switch drops the whole step, not just the compositing.
  EXPECT_FALSE(f.hubo("over"));
  EXPECT_EQ(f.veces("render scratch"), 0);
  EXPECT_EQ(f.veces("submit"), 0);
  EXPECT_EQ(f.s().cuadro->ultimo_cuadro->pases, PasesGpu::No);
}

// Entering sends the name with "+", leaving sends it with "-", so the list of received messages
// spells out the order. The cursor number differs per node to show whose cursor was set.
V nodo_hover(const std::string& nombre, float ancho, uint8_t cursor) {
  V v = caja(ancho, 100);
  v.hover_fill = dravel_scene::Color::rgb8(90, 90, 90);
  v = std::move(v)
          .on_pointer_enter(AppCuadro::Msg{nombre + "+"})
          .on_pointer_leave(AppCuadro::Msg{nombre + "-"});
  v.raro().cursor = cursor;
  return v;
}

TEST(Hover, LeaveBeforeEnterWithTheLeaveMessageOfTheNodeThatWasHovered) {
  // Once a message arrived, the two nodes swap places: the index of the hovered node then
  // names the other one.
  Fixture f([](const AppCuadro::Model& m) {
    // The view depends on what has been received, so the first message makes the next frame swap
    // the nodes.
    if (m.recibidos.empty()) return fila(nodo_hover("A", 100, 1), nodo_hover("B", 100, 2));
    return fila(nodo_hover("B", 100, 2), nodo_hover("A", 100, 1));
  });
  auto recibidos = [&] { return f.model().recibidos; };
  // Without a render cache, hover stays as it was.
  f.evento(window_event::CursorMoved{50, 50});
  EXPECT_TRUE(recibidos().empty());
  f.redraw();
  f.evento(window_event::CursorMoved{50, 50});
  EXPECT_EQ(recibidos(), (std::vector<std::string>{"A+"}));
  // Builds the swapped tree, so that the next pointer event is tested against the new positions.
  f.redraw();
  // A now lies at the right, B at the left where A was: the leave message is A's, the one it
  // had when it was hovered, not the one of the node its old index names now.
  f.evento(window_event::CursorMoved{150, 50});
  EXPECT_EQ(recibidos(), (std::vector<std::string>{"A+", "A-", "A+"}));
  f.redraw();
  // A covers x from 100 to 200, so the hovered node does not change and no message is sent.
  f.evento(window_event::CursorMoved{160, 50});  // within A: nothing
  EXPECT_EQ(recibidos().size(), 3u);
  f.evento(window_event::CursorMoved{50, 50});
  EXPECT_EQ(recibidos(), (std::vector<std::string>{"A+", "A-", "A+", "A-", "B+"}));
  f.redraw();
  // The two nodes end at x = 200. The root lies under the point too, but it has no hover handlers.
  f.evento(window_event::CursorMoved{500, 50});  // off every node: only B's leave
  EXPECT_EQ(recibidos(), (std::vector<std::string>{"A+", "A-", "A+", "A-", "B+", "B-"}));
  // One entry per change of hovered node: A, A again after the swap, B, then 0 for none. The move
  // within A adds nothing.
  EXPECT_EQ(f.main().cursores, (std::vector<uint8_t>{1, 1, 2, 0}));
  EXPECT_FALSE(f.s().hovered);
}

TEST(WindowEvents, ResizeAndGestures) {
  struct Visto {
    int fase;
    float valor, x, y;
  };
  // Static so that the handler can write to it without a capture. It survives between runs in one
  // process, hence the clear.
  static std::vector<Visto> vistos;
  vistos.clear();
  Fixture f([](const AppCuadro::Model&) {
    V v = caja(200, 200);
    v.raro().on_scale = std::make_shared<const dravel_compositor::GestureHandler::element_type>(
        [](dravel_compositor::GesturePhase p, float s, float x, float y) {
          vistos.push_back({int(p), s, x, y});
          // An empty result sends no message, so the gestures do not touch the model.
          return std::optional<dravel_compositor::Message>();
        });
    // Both gestures share one handler and land in one list, in the order they were sent.
    v.raro().on_rotate = v.raro().on_scale;
    return fila(caja(50, 10), std::move(v));
  });
  f.redraw();
  // Gesture events carry no position, so the last cursor position picks the target. The box starts
  // at x = 50, which makes (60, 20) its local point (10, 20).
  f.evento(window_event::CursorMoved{60, 20});
  using window_event::GesturePhase;
  f.evento(window_event::PinchGesture{GesturePhase::Started, 0.7});
  f.evento(window_event::PinchGesture{GesturePhase::Changed, 0.25});
  f.evento(
      window_event::PinchGesture{GesturePhase::Changed, std::numeric_limits<double>::infinity()});
  f.evento(window_event::PinchGesture{GesturePhase::Cancelled, 0.1});
  f.evento(window_event::RotationGesture{GesturePhase::Changed, 90.0f});
  ASSERT_EQ(vistos.size(), 5u);
  EXPECT_EQ(vistos[0].fase, 0);
  // The start reports a scale of 1 whatever amount came with it, here 0.7.
  EXPECT_EQ(vistos[0].valor, 1.0f);
  // A change reports 1 plus its amount: 1 + 0.25.
  EXPECT_EQ(vistos[1].valor, 1.25f);
  EXPECT_EQ(vistos[1].x, 10.0f);
  EXPECT_EQ(vistos[1].y, 20.0f);
  // An infinite amount is reported as 1, no change in scale, so the handler does not see infinity.
  EXPECT_EQ(vistos[2].valor, 1.0f);
  EXPECT_EQ(vistos[3].fase, 2);
  // A cancelled gesture also reports 1; its 0.1 is dropped.
  EXPECT_EQ(vistos[3].valor, 1.0f);
  // Rotation comes in degrees and is handed on in radians: 90 degrees is half of pi.
  EXPECT_EQ(vistos[4].valor, 1.5707964f);

  const int redraws = f.main().redraws;
  // The fake window does not take its size from the event, so both are set to the same value.
  f.main().tamano = PhysicalSize{640, 480};
  f.evento(window_event::Resized{PhysicalSize{640, 480}});
  // The event itself resizes the surface, before any redraw.
  EXPECT_EQ(f.falsos.tamano, (PhysicalSize{640, 480}));
  EXPECT_EQ(f.main().redraws, redraws + 1);
  f.evento(window_event::ScaleFactorChanged{2.0});
  // A new scale factor asks for exactly one more redraw.
  EXPECT_EQ(f.main().redraws, redraws + 2);
  f.olvidar();
  f.redraw();
  EXPECT_TRUE(f.hubo("view"));  // a new size: laid out anew
  EXPECT_EQ(f.s().cuadro->ultimo_cuadro->width, 640u);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_ui
