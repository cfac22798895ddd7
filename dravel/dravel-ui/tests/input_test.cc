// The main window's pointer, keys, drags, selection and ring, and a secondary window's own
// paths, against the fake shell with the fake clock.
#include "eventloop/input.h"

#include <dravel_compositor/hit.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "app_entrada.h"
#include "eventloop/redraw.h"
#include "falsos.h"

namespace dravel_ui {
namespace AYLLU_ARCHIVO_PRUEBA {

namespace cm = dravel_compositor;
using namespace std::chrono_literals;
using dravel_entrada::Character;
using dravel_entrada::KeyState;
using dravel_entrada::Modifiers;
using dravel_entrada::Named;
using dravel_entrada::NamedKey;
using prueba::AppEntrada;
using prueba::en;
using prueba::raiz;
using prueba::V;
using Log = std::vector<std::string>;

class PortapapelesFalso final : public Portapapeles {
 public:
  std::optional<std::string> leer() override { return texto; }
  void escribir(const std::string& t) override { texto = t; }
  std::optional<std::string> texto;
};

struct Fixture : prueba::RuntimeFalso<AppEntrada> {
  explicit Fixture(std::function<V()> vista, bool cuadros_reales = false)
      : prueba::RuntimeFalso<AppEntrada>((AppEntrada::vista = std::move(vista), cuadros_reales)) {
    servicios.portapapeles = portapapeles;
    runtime.resumed(loop);
  }
  ~Fixture() { AppEntrada::vista = nullptr; }
  WindowId main_id() { return loop.ventana(0).id(); }
  void ev(WindowEvent e) { runtime.window_event(loop, main_id(), std::move(e)); }
  void mover(double x, double y) { ev(window_event::CursorMoved{x, y}); }
  void boton(bool pressed, window_event::Button b = window_event::Button::Left) {
    ev(window_event::MouseInput{b, pressed});
  }
  void clic(double x, double y) {
    mover(x, y);
    boton(true);
    boton(false);
  }
  void tecla(dravel_entrada::Key key, std::optional<std::string> text = std::nullopt,
             KeyState state = KeyState::Pressed, bool repeat = false) {
    ev(window_event::KeyboardInput{std::move(key), std::move(text), state, repeat});
  }
  void mods(Modifiers m) { ev(window_event::ModifiersChanged{m}); }
  void esperar(std::chrono::nanoseconds d) {
    falsos.ahora += d;
    runtime.about_to_wait(loop);
  }
  Log& log() { return model().log; }
  RuntimeState& s() { return *runtime.state; }
  std::shared_ptr<PortapapelesFalso> portapapeles = std::make_shared<PortapapelesFalso>();
};

V con_clic(float x, float y, std::string m) { return en(x, y, 100, 40, V().on_click({m})); }

TEST(Clicks, HeldToTheReleaseAndCancelledPastSixPixels) {
  struct Caso {
    double dx;
    bool enviado;
  };
  for (const Caso c : {Caso{0.0, true}, Caso{6.0, true}, Caso{6.01, false}, Caso{-6.01, false}}) {
    Fixture f([] { return raiz(con_clic(10, 10, "a")); });
    f.mover(50, 20);
    f.boton(true);
    EXPECT_TRUE(f.log().empty()) << "nothing on the press";
    f.mover(50 + c.dx, 20);
    f.boton(false);
    EXPECT_EQ(f.log(), c.enviado ? Log{"a"} : Log{}) << c.dx;
  }
}

TEST(Clicks, RightHeldToItsReleaseMiddleOnThePress) {
  Fixture f([] {
    V v = en(0, 0, 100, 100);
    v.raro().on_right_click = Message(prueba::Msg{"derecho"});
    v.raro().on_middle_click = Message(prueba::Msg{"medio"});
    return raiz(std::move(v));
  });
  f.mover(10, 10);
  f.boton(true, window_event::Button::Right);
  EXPECT_TRUE(f.log().empty());
  f.boton(false, window_event::Button::Right);
  EXPECT_EQ(f.log(), Log{"derecho"});
  f.boton(true, window_event::Button::Right);
  f.mover(17, 10);
  f.boton(false, window_event::Button::Right);
  EXPECT_EQ(f.log(), Log{"derecho"}) << "7 px of travel cancels it";
  f.boton(true, window_event::Button::Middle);
  EXPECT_EQ(f.log(), (Log{"derecho", "medio"}));
  f.boton(false, window_event::Button::Middle);
  EXPECT_EQ(f.log().size(), 2u);
}

TEST(DoubleTap, QualifiesWithinFourHundredMillisecondsAndSixteenPixels) {
  const Instant t0 = Instant{} + 1h;
  struct Caso {
    std::chrono::nanoseconds dt;
    double dx, dy;
    bool doble;
  };
  const Caso casos[] = {{400ms, 0, 0, true},    {400ms + 1ns, 0, 0, false}, {0ms, 16.0, 0, true},
                        {0ms, 16.01, 0, false}, {399ms, 9.6, 12.8, true},   {-5ms, 0, 0, true}};
  for (const Caso& c : casos)
    EXPECT_EQ(double_tap_qualifies(std::pair{t0, std::pair{100.0, 100.0}}, t0 + c.dt, 100.0 + c.dx,
                                   100.0 + c.dy),
              c.doble)
        << c.dt.count() << " " << c.dx;
  EXPECT_FALSE(double_tap_qualifies(std::nullopt, t0, 0, 0));
}

V tocable(bool exclusivo) {
  V v = en(0, 0, 200, 100, V().on_click({"clic"}).on_double_tap({"doble"}));
  if (exclusivo) v = std::move(v).double_tap_exclusive();
  return raiz(std::move(v));
}

TEST(DoubleTap, ExclusiveHoldsTheTapForItsWindowAndSwallowsItOnADouble) {
  {
    Fixture f([] { return tocable(true); });
    f.clic(50, 50);
    EXPECT_TRUE(f.log().empty()) << "not on the release";
    EXPECT_EQ(f.loop.control.kind, ControlFlow::Kind::Wait);
    f.esperar(0ms);
    EXPECT_EQ(f.loop.control.kind, ControlFlow::Kind::WaitUntil);
    EXPECT_EQ(f.loop.control.deadline, f.falsos.ahora + 400ms);
    f.esperar(399ms);
    EXPECT_TRUE(f.log().empty());
    f.esperar(1ms);
    EXPECT_EQ(f.log(), Log{"clic"});
  }
  {
    Fixture f([] { return tocable(true); });
    f.clic(50, 50);
    f.falsos.ahora += 200ms;
    f.clic(60, 55);
    f.esperar(1s);
    EXPECT_EQ(f.log(), Log{"doble"});
  }
  {
    Fixture f([] { return tocable(false); });
    f.clic(50, 50);
    f.falsos.ahora += 100ms;
    f.clic(50, 50);
    EXPECT_EQ(f.log(), (Log{"clic", "doble", "clic"}));
  }
}

TEST(LongPress, FiresAtFiveHundredMillisecondsAndTheClickFollowsOnRelease) {
  auto vista = [] {
    V v = en(0, 0, 200, 100, V().on_click({"clic"}));
    v.raro().on_long_press = Message(prueba::Msg{"largo"});
    return raiz(std::move(v));
  };
  {
    Fixture f(vista);
    f.mover(20, 20);
    f.boton(true);
    f.esperar(0ms);
    EXPECT_EQ(f.loop.control.deadline, f.falsos.ahora + 500ms);
    f.esperar(499ms);
    EXPECT_TRUE(f.log().empty());
    f.esperar(1ms);
    EXPECT_EQ(f.log(), Log{"largo"});
    f.boton(false);
    EXPECT_EQ(f.log(), (Log{"largo", "clic"}));
  }
  for (const auto& [d, sigue] : {std::pair{8.0, true}, std::pair{8.01, false}}) {
    Fixture f(vista);
    f.mover(20, 20);
    f.boton(true);
    f.mover(20, 20 + d);
    f.esperar(600ms);
    EXPECT_EQ(f.log(), sigue ? Log{"largo"} : Log{}) << d;
  }
}

// A node with `draggable_at` and `on_click_at`; with a payload, the click waits.
V arrastrable(bool payload, Log* fases) {
  V v = en(10, 10, 100, 50);
  v.raro().on_click_at = prueba::punto([](float a, float b, float, float) {
    return "en " + std::to_string(static_cast<int>(a)) + "," + std::to_string(static_cast<int>(b));
  });
  v.raro().draggable_at = std::make_shared<const cm::DragExtraHandler::element_type>(
      [fases](cm::DragPhase p, float dx, float dy, float a, float b) -> std::optional<Message> {
        fases->push_back(fmt::format("{} {} {} {} {}", p == cm::DragPhase::Move ? "mueve" : "fin",
                                     dx, dy, a, b));
        return std::nullopt;
      });
  if (payload) v.raro().drag_payload = 7;
  return raiz(std::move(v));
}

TEST(Drag, DraggableAtClicksOnThePressUnlessItCarriesAPayload) {
  for (const bool payload : {false, true}) {
    Log fases;
    Fixture f([&] { return arrastrable(payload, &fases); });
    f.mover(30, 20);
    f.boton(true);
    EXPECT_EQ(f.log(), payload ? Log{} : Log{"en 20,10"});
    f.mover(33, 24);
    f.mover(33, 24);  // no travel: no call
    f.boton(false);
    EXPECT_EQ(f.log(), Log{"en 20,10"});
    EXPECT_EQ(fases, (Log{"mueve 3 4 20 10", "fin 0 0 20 10"}));
    EXPECT_FALSE(f.s().drag);
  }
}

TEST(Drag, VelocityOverTheLastHundredMilliseconds) {
  const Instant t = Instant{} + 1h;
  struct Caso {
    std::deque<DragSample> samples;
    std::pair<float, float> v;
  };
  const Caso casos[] = {
      {{}, {0, 0}},
      // 30 px over the 50 ms since the oldest kept sample.
      {{{t - 50ms, 10, 0}, {t - 20ms, 20, -10}}, {600.0f, -200.0f}},
      // The sample older than 100 ms is dropped.
      {{{t - 150ms, 1000, 0}, {t - 100ms, 10, 0}, {t - 50ms, 10, 0}}, {200.0f, 0.0f}},
      {{{t - 101ms, 10, 10}}, {0, 0}},
      {{{t - 500us, 10, 10}}, {0, 0}},
  };
  for (const Caso& c : casos) {
    auto [vx, vy] = compute_drag_velocity(c.samples, t);
    EXPECT_NEAR(vx, c.v.first, 1e-3);
    EXPECT_NEAR(vy, c.v.second, 1e-3);
  }
}

TEST(Drag, AFlingKeepsItsLastEightMovesAndEndsWithTheirVelocity) {
  std::pair<float, float> fin{-1, -1};
  Fixture f([&] {
    V v = en(0, 0, 300, 300);
    v.raro().draggable_velocity = std::make_shared<const cm::DragExtraHandler::element_type>(
        [&](cm::DragPhase p, float, float, float a, float b) -> std::optional<Message> {
          if (p == cm::DragPhase::Release) fin = {a, b};
          return std::nullopt;
        });
    return raiz(std::move(v));
  });
  f.mover(0, 0);
  f.boton(true);
  for (int i = 1; i <= 12; ++i) {
    f.falsos.ahora += 10ms;
    f.mover(10.0 * i, 0);
  }
  EXPECT_EQ(f.s().drag->samples.size(), 8u);
  f.boton(false);
  // Kept: the moves at 30..100 ms before the release... of which those within 100 ms: all 8,
  // spanning 70 ms with 80 px.
  EXPECT_NEAR(fin.first, 80.0f / 0.07f, 0.5f);
  EXPECT_EQ(fin.second, 0.0f);
}

V soltable(Log* log) {
  V fuente = en(0, 0, 50, 50);
  fuente.raro().draggable = std::make_shared<const cm::DragHandler::element_type>(
      [log](cm::DragPhase p, float, float) -> std::optional<Message> {
        log->push_back(p == cm::DragPhase::Move ? "mueve" : "fin");
        return std::nullopt;
      });
  fuente.raro().drag_payload = 42;
  V destino = en(200, 0, 100, 100, V().on_drop_hover({"resorte"}));
  destino.raro().on_drop = std::make_shared<const cm::DropHandler::element_type>(
      [](uint64_t p) { return prueba::msg("soltado " + std::to_string(p)); });
  return raiz(std::move(fuente), std::move(destino));
}

TEST(Drag, APointerHeldStillOverATargetSpringsItOnce) {
  Log fases;
  Fixture f([&] { return soltable(&fases); });
  f.mover(10, 10);
  f.boton(true);
  f.mover(250, 50);
  // The move's spring started on the cache the press built; the loop is woken for it.
  ASSERT_TRUE(f.s().drag && f.s().drag->spring_start);
  f.esperar(0ms);
  EXPECT_EQ(f.loop.control.kind, ControlFlow::Kind::WaitUntil);
  EXPECT_EQ(f.loop.control.deadline, *f.s().drag->spring_start + 550ms);
  f.esperar(549ms);
  EXPECT_TRUE(f.log().empty());
  f.esperar(1ms);
  EXPECT_EQ(f.log(), Log{"resorte"});
  f.esperar(1s);
  EXPECT_EQ(f.log(), Log{"resorte"}) << "once per hover";
  f.boton(false);
  EXPECT_EQ(f.log(), (Log{"resorte", "soltado 42"}));
  EXPECT_EQ(fases, (Log{"mueve", "fin"}));
}

TEST(Drag, FocusLossEndsTheDragWithoutADropAndStopsTheKeyRepeat) {
  Log fases;
  Fixture f([&] { return soltable(&fases); });
  f.tecla(Named{NamedKey::Left});
  ASSERT_TRUE(f.s().key_repeat);
  f.mover(10, 10);
  f.boton(true);
  f.mover(250, 50);
  f.ev(window_event::Focused{false});
  EXPECT_EQ(fases, (Log{"mueve", "fin"}));
  EXPECT_FALSE(f.s().drag);
  EXPECT_FALSE(f.s().key_repeat);
  f.boton(false);
  f.esperar(2s);
  EXPECT_EQ(f.log(), Log{"key #13"}) << "no drop and no repeat";
}

TEST(Drag, FilesDraggedOutOfTheWindowAreAnnouncedOnce) {
  Fixture f([] {
    V v = en(0, 0, 50, 50);
    v.raro().draggable = std::make_shared<const cm::DragHandler::element_type>(
        [](cm::DragPhase, float, float) -> std::optional<Message> { return std::nullopt; });
    v.raro().drag_payload = 1;
    v.raro().drag_carga = std::make_shared<const cm::CargaArrastre>(
        cm::CargaArrastre{"acta.pdf", {"/tmp/a", "/tmp/b"}, 2});
    return raiz(std::move(v));
  });
  testing::internal::CaptureStderr();
  f.mover(10, 10);
  f.boton(true);
  f.mover(-5, 10);
  f.mover(-9, 10);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "dravel: arrastre entregado al compositor — 2 archivo(s)\n"
            "dravel: …pero no hay puente (¿X11?), se queda adentro\n");
  EXPECT_TRUE(f.s().drag_handed_out);
  EXPECT_FALSE(f.s().drag->carga);
}

TEST(Ghost, PlacedBesideThePointerAndFlippedAtTheWindowsEdges) {
  struct Caso {
    float px, py, contenido;
    fantasma::Caja caja;
  };
  const Caso casos[] = {
      {100, 100, 50, {114, 114, 70, 26}},   {100, 100, 10, {114, 114, 64, 26}},  // at least 64 wide
      {100, 100, 900, {114, 114, 260, 26}},                                      // at most 260
      {950, 100, 50, {866, 114, 70, 26}},  // right edge: to the left
      {100, 650, 50, {114, 610, 70, 26}},  // bottom edge: above
      {30, 20, 900, {44, 34, 260, 26}},     {990, 670, 50, {906, 630, 70, 26}},
      {40, 10, 1200, {54, 24, 260, 26}},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(fantasma::caja(c.px, c.py, c.contenido, 1000, 680), c.caja) << c.px << "," << c.py;
  // Too wide to fit either side: pinned at 0.
  EXPECT_EQ(fantasma::caja(100, 100, 900, 300, 680).x, 0.0f);
}

TEST(Ghost, ItsBoxLabelAndBadgeAndItsPaintingDuringADrag) {
  dravel_text::Typesetter typesetter(dravel_shape::SystemFonts::Skip);
  for (const uint64_t count : {1u, 2u}) {
    const cm::CargaArrastre carga{"acta", {}, count};
    dravel_layout::LayoutTree tree;
    cm::Mounted m = cm::render::montaje::mount(tree, fantasma::vista(carga, {100, 80, 120, 26}));
    auto layout = tree.compute_with_measure_reciclando(
        m.root, 1000, 680, cm::render::medicion::MeasureNodes(typesetter, m), {});
    ASSERT_TRUE(layout);
    ASSERT_EQ(m.nodes.size(), count > 1 ? 5u : 3u) << "a badge only for two items or more";
    EXPECT_EQ(layout->get(m.nodes[1].layout_node), (dravel_layout::Rect{100, 80, 120, 26}));
    if (count > 1) {
      const dravel_layout::Rect badge = *layout->get(m.nodes[3].layout_node);
      EXPECT_GE(badge.w, 18.0f);
      EXPECT_EQ(badge.h, 18.0f);
      EXPECT_EQ(m.nodes[4].text->content, "2");
    }
  }
  // A frame during a drag that carries a record paints the ghost.
  Fixture f(
      [] {
        V v = en(0, 0, 50, 50);
        v.raro().draggable = std::make_shared<const cm::DragHandler::element_type>(
            [](cm::DragPhase, float, float) -> std::optional<Message> { return std::nullopt; });
        v.raro().drag_carga =
            std::make_shared<const cm::CargaArrastre>(cm::CargaArrastre{"acta", {}, 3});
        return raiz(std::move(v));
      },
      /*cuadros_reales=*/true);
  f.ev(window_event::RedrawRequested{});
  f.mover(10, 10);
  f.ev(window_event::RedrawRequested{});
  const dravel_scene::Scene antes = f.s().cuadro->scene;
  f.boton(true);
  f.ev(window_event::RedrawRequested{});
  dravel_scene::Scene esperado = antes;
  fantasma::pintar(esperado, *f.s().typesetter, cm::CargaArrastre{"acta", {}, 3}, 10, 10, 1040,
                   680);
  EXPECT_EQ(f.s().cuadro->scene, esperado);
}

TEST(Keys, TheRuntimesRepeatAtSixHundredThenFortyAndTheSystemsTakesOver) {
  Fixture f([] { return raiz(); });
  f.tecla(Named{NamedKey::Left});
  EXPECT_EQ(f.log(), Log{"key #13"});
  f.esperar(599ms);
  EXPECT_EQ(f.log().size(), 1u);
  f.esperar(1ms);  // due: one more pass without waiting
  EXPECT_EQ(f.loop.control.kind, ControlFlow::Kind::Poll);
  EXPECT_EQ(f.log().size(), 1u);
  f.esperar(0ms);
  EXPECT_EQ(f.log(), (Log{"key #13", "key #13 r"}));
  f.esperar(40ms);
  f.esperar(0ms);
  EXPECT_EQ(f.log().size(), 3u);
  f.tecla(Named{NamedKey::Left}, std::nullopt, KeyState::Released);
  f.esperar(1s);
  f.esperar(1s);
  EXPECT_EQ(f.log(), (Log{"key #13", "key #13 r", "key #13 r", "up #13"}));

  // Which presses arm it.
  struct Caso {
    dravel_entrada::Key key;
    std::optional<std::string> text;
    Modifiers mods;
    bool arma;
  };
  const Caso casos[] = {{Character{"a"}, "a", {}, true},
                        {Character{"A"}, "A", {.shift = true}, true},
                        {Character{"a"}, "a", {.ctrl = true}, false},
                        {Named{NamedKey::Left}, std::nullopt, {.ctrl = true}, true},
                        {Named{NamedKey::Backspace}, std::nullopt, {.alt = true}, true},
                        {Named{NamedKey::Shift}, std::nullopt, {.shift = true}, false},
                        {Named{NamedKey::Enter}, std::nullopt, {}, false}};
  for (const Caso& c : casos) EXPECT_EQ(eventloop::input::repite({c.key, c.text}, c.mods), c.arma);

  // Holding A, then pressing Shift, stops the repeat of A.
  f.tecla(Character{"a"}, "a");
  EXPECT_TRUE(f.s().key_repeat);
  f.tecla(Named{NamedKey::Shift});
  EXPECT_FALSE(f.s().key_repeat);

  // After one repeat from the system, of a key held down, only the system repeats.
  f.tecla(Character{"b"}, "b");
  f.tecla(Character{"b"}, "b", KeyState::Pressed, true);
  EXPECT_TRUE(f.s().system_repeat_seen);
  f.tecla(Character{"c"}, "c");
  EXPECT_FALSE(f.s().key_repeat);
  f.esperar(2s);
  f.esperar(0ms);
  EXPECT_EQ(f.log().back(), "key c");
}

V tres_enfocables(Log* sin_uso = nullptr) {
  (void)sin_uso;
  std::vector<V> hijos;
  for (int i = 0; i < 3; ++i) {
    V v = en(10 + 120.0f * i, 10, 100, 40, V().on_click({"boton " + std::to_string(i)}));
    v.focus_key = 100 + i;
    hijos.push_back(std::move(v));
  }
  return prueba::raiz_de(std::move(hijos));
}

TEST(Focus, TabAndShiftTabWrapAmongTheFocusableNodes) {
  Fixture f([] { return tres_enfocables(); });
  f.ev(window_event::RedrawRequested{});
  eventloop::input::build_hit_cache(f.runtime, f.s());
  // The tree built before the window's first frame opens, as that frame does, on the first
  // focusable node.
  EXPECT_EQ(f.s().focus, 100u);
  struct Paso {
    bool shift;
    uint64_t foco;
  };
  const Paso pasos[] = {{false, 101}, {false, 102}, {false, 100}, {true, 102},
                        {true, 101},  {true, 100},  {true, 102}};
  for (const Paso& p : pasos) {
    if (!f.s().render_cache) eventloop::input::build_hit_cache(f.runtime, f.s());
    const int antes = f.loop.ventana(0).redraws;
    f.mods(Modifiers{.shift = p.shift});
    f.tecla(Named{NamedKey::Tab});
    EXPECT_EQ(f.s().focus, p.foco);
    EXPECT_GT(f.loop.ventana(0).redraws, antes);
  }
  EXPECT_TRUE(f.log().empty()) << "on_key never saw the Tabs";
  // Without a render cache the Tab still moves the focus, on the tree built for it; with no
  // focusable node it reaches on_key.
  f.s().invalidar_render();
  f.mods({});
  f.tecla(Named{NamedKey::Tab});
  EXPECT_EQ(f.s().focus, 100u);
  EXPECT_TRUE(f.log().empty());
  Fixture g([] { return raiz(con_clic(0, 0, "x")); });
  eventloop::input::build_hit_cache(g.runtime, g.s());
  g.tecla(Named{NamedKey::Tab});
  EXPECT_EQ(g.log(), Log{"key #3"});
}

TEST(Focus, EnterAndSpacePressTheFocusedNodeAsTheAccessiblePressDoes) {
  for (const NamedKey k : {NamedKey::Enter, NamedKey::Space}) {
    Fixture f([] {
      V v = en(0, 100, 80, 40);
      v.focus_key = 7;
      v.raro().on_click_at = prueba::punto([](float a, float b, float w, float h) {
        return fmt::format("centro {} {} {} {}", a, b, w, h);
      });
      V sin_accion = en(0, 200, 80, 40);
      sin_accion.focus_key = 8;
      return raiz(tres_enfocables(), std::move(v), std::move(sin_accion));
    });
    f.s().focus = 101;
    eventloop::input::build_hit_cache(f.runtime, f.s());
    f.tecla(Named{k});
    EXPECT_EQ(f.log(), Log{"boton 1"}) << "on_key does not see it";
    f.s().focus = 7;
    eventloop::input::build_hit_cache(f.runtime, f.s());
    f.tecla(Named{k});
    EXPECT_EQ(f.log(), (Log{"boton 1", "centro 40 20 80 40"}));
    // Nothing focused, or a focused node without a press action: the key goes on.
    const std::string on_key = "key #" + std::to_string(static_cast<int>(k));
    f.s().focus.reset();
    eventloop::input::build_hit_cache(f.runtime, f.s());
    f.tecla(Named{k});
    EXPECT_EQ(f.log(), (Log{"boton 1", "centro 40 20 80 40", on_key}));
    f.s().focus = 8;
    eventloop::input::build_hit_cache(f.runtime, f.s());
    f.tecla(Named{k});
    EXPECT_EQ(f.log(), (Log{"boton 1", "centro 40 20 80 40", on_key, on_key}));
  }
}

TEST(Focus, APressFocusesTheNodeAndRequestsARedraw) {
  Fixture f([] { return tres_enfocables(); });
  eventloop::input::build_hit_cache(f.runtime, f.s());
  const int antes = f.loop.ventana(0).redraws;
  f.mover(150, 20);
  f.boton(true);
  EXPECT_EQ(f.s().focus, 101u);
  EXPECT_GT(f.loop.ventana(0).redraws, antes);
  f.boton(false);
  EXPECT_EQ(f.log(), Log{"boton 1"}) << "the click still goes through on a fresh mount";
}

TEST(Focus, TheRingIsPaintedAfterTheMainTree) {
  Fixture f([] { return tres_enfocables(); }, /*cuadros_reales=*/true);
  f.ev(window_event::RedrawRequested{});
  // The window opens with its first focusable node focused; once the focus is taken away it
  // is not given back.
  EXPECT_EQ(f.s().focus, 100u);
  f.s().focus.reset();
  f.s().invalidar_render();
  f.ev(window_event::RedrawRequested{});
  EXPECT_EQ(f.s().focus, std::nullopt);
  const dravel_scene::Scene sin_foco = f.s().cuadro->scene;
  f.s().focus = 102;
  f.s().invalidar_render();
  f.ev(window_event::RedrawRequested{});
  const dravel_scene::Scene con_foco = f.s().cuadro->scene;
  EXPECT_NE(sin_foco, con_foco);
  // What was added is exactly the ring, after the main tree.
  dravel_scene::Scene esperado = sin_foco;
  eventloop::input::pintar_foco(esperado, f.s().render_cache->mounted.nodes,
                                f.s().render_cache->layout, 102);
  EXPECT_EQ(esperado, con_foco);
}

// The focused control goes away with the buttons of a card before it, and a text takes its
// place under the same keyed node: the focus lands on that text, not on whatever now stands
// at the control's old index; without a focusable node there it moves on as before.
TEST(Focus, APressedControlThatGoesAwayLeavesTheFocusOnWhatTookItsPlace) {
  static bool hecho = false;
  static bool con_texto = true;
  hecho = false;
  const auto vista = [] {
    std::vector<V> botones;
    if (!hecho)
      for (int i = 0; i < 3; ++i) {
        V b = en(10, 10 + 50.0f * i, 100, 40, V().on_click({"voto"}));
        b.focus_key = uint64_t(1 + i);
        botones.push_back(std::move(b));
      }
    std::vector<V> filas;
    filas.push_back(V().children(std::move(botones)));
    V lugar = en(200, 10, 100, 40, hecho ? V() : V().on_click({"cerrar"}));
    if (!hecho || con_texto) lugar.focus_key = hecho ? 11u : 10u;
    std::vector<V> fila;
    fila.push_back(V());
    fila.push_back(std::move(lugar));
    filas.push_back(V().children(std::move(fila)));
    V columna = V().children(std::move(filas)).geometry_key(9);
    V otro = en(400, 10, 100, 40, V().on_click({"otro"}));
    otro.focus_key = 20;
    return raiz(std::move(columna), std::move(otro));
  };
  for (const bool texto : {true, false}) {
    SCOPED_TRACE(texto);
    con_texto = texto;
    hecho = false;
    Fixture f(vista, /*cuadros_reales=*/true);
    f.ev(window_event::RedrawRequested{});
    f.s().focus = 10;
    f.s().invalidar_render();
    f.ev(window_event::RedrawRequested{});
    hecho = true;
    f.s().invalidar_render();
    f.ev(window_event::RedrawRequested{});
    EXPECT_EQ(f.s().focus, texto ? 11u : 20u);
  }
}

// A scroll area 200 high at the top of the window holding ten focusable rows 50 high (keys
// 1 to 10), and a focusable node beside it (key 20) that copies a text.
constexpr uint64_t kArea = 77;
// A row 300 wide and 50 high, focusable under `clave` when it has one.
V fila_de_lista(std::optional<uint64_t> clave) {
  namespace fx = dravel_flex;
  V fila = clave ? V().on_click({"fila " + std::to_string(*clave)}) : V();
  fila.style.size = {fx::Length::px(300), fx::Length::px(50)};
  fila.style.flex_shrink = 0.0f;
  fila.focus_key = clave;
  return fila;
}
// The area, 300 × 200 at the window's top, scrolling a column of `filas`.
V area_de_filas(std::vector<V> filas) {
  namespace fx = dravel_flex;
  V columna = V().children(std::move(filas));
  columna.style.flex_direction = fx::FlexDirection::Column;
  columna.style.flex_shrink = 0.0f;
  std::vector<V> uno;
  uno.push_back(std::move(columna));
  V area = en(0, 0, 300, 200, V().children(std::move(uno)));
  area.style.flex_direction = fx::FlexDirection::Column;
  return std::move(area).scroll_area(kArea, {0.5f, 0.5f, 0.5f, 1.0f});
}
V lista_desplazable() {
  std::vector<V> filas;
  for (uint64_t i = 1; i <= 10; ++i) filas.push_back(fila_de_lista(i));
  V area = area_de_filas(std::move(filas));
  V copia = en(320, 0, 60, 60, V().on_click({"copia"}).copy_text("el token"));
  copia.focus_key = 20;
  return raiz(std::move(area), std::move(copia));
}

float desplazado(Fixture& f) {
  return f.s().cuadro->scrolls.area(kArea).value_or(cm::scroll::AreaState{}).offset;
}

// The rectangle of the node with the focus key, as the render cache lays it out.
std::optional<dravel_layout::Rect> rect_de_foco(Fixture& f, uint64_t key) {
  const RenderCache& cache = *f.s().render_cache;
  for (const cm::MountedNode& n : cache.mounted.nodes)
    if (n.focus_key == key) return cache.layout.get(n.layout_node);
  return std::nullopt;
}

// Each row scrolled just into view with 8 pixels to spare, as Tab and Shift+Tab reach it.
TEST(Scrolling, TabBringsTheFocusIntoViewBothWays) {
  Fixture f(lista_desplazable);
  eventloop::input::build_hit_cache(f.runtime, f.s());
  EXPECT_EQ(f.s().focus, 1u) << "the window opens on its first focusable node";
  const struct {
    bool shift;
    uint64_t foco;
    float offset;
  } pasos[] = {
      {false, 2, 0},    {false, 3, 0},   {false, 4, 8},   {false, 5, 58},   {false, 6, 108},
      {false, 7, 158},  {false, 8, 208}, {false, 9, 258}, {false, 10, 300},  // the end of the range
      {false, 20, 300},  // outside the area: it stays
      {true, 10, 300},  {true, 9, 300},  {true, 8, 300},  {true, 7, 292},   {true, 6, 242},
      {true, 5, 192},   {true, 4, 142},  {true, 3, 92},   {true, 2, 42},    {true, 1, 0},
  };
  for (const auto& p : pasos) {
    if (!f.s().render_cache) eventloop::input::build_hit_cache(f.runtime, f.s());
    f.mods(Modifiers{.shift = p.shift});
    f.tecla(Named{NamedKey::Tab});
    EXPECT_EQ(f.s().focus, p.foco);
    EXPECT_EQ(desplazado(f), p.offset) << p.foco;
    eventloop::input::build_hit_cache(f.runtime, f.s());
    const auto r = rect_de_foco(f, p.foco);
    ASSERT_TRUE(r);
    EXPECT_GE(r->y, 0.0f) << p.foco;
    EXPECT_LE(r->y + r->h, p.foco == 20 ? 60.0f : 200.0f) << p.foco;
  }
  EXPECT_TRUE(f.log().empty());
}

// The focused key handed to a node further down (lines that came above it push it out of
// the area): the next frame brings it back into view. A wheel that then moves the focus partly
// out of sight is left as it moved: a scroll moves nothing in the content.
TEST(Scrolling, TheFocusPushedOutOfViewByWhatCameBeforeItIsBroughtBack) {
  static int lineas = 0;
  lineas = 0;
  const auto vista = [] {
    std::vector<V> filas;
    for (int i = 0; i < lineas; ++i) filas.push_back(fila_de_lista(std::nullopt));
    for (uint64_t k = 1; k <= 4; ++k) filas.push_back(fila_de_lista(k));
    return raiz(area_de_filas(std::move(filas)));
  };
  Fixture f(vista, /*cuadros_reales=*/true);
  f.ev(window_event::RedrawRequested{});
  f.s().focus = 2;
  f.s().invalidar_render();
  f.ev(window_event::RedrawRequested{});
  EXPECT_EQ(desplazado(f), 0.0f);
  // Four lines above: key 2 lies 250 to 300 down, past the area's 200.
  lineas = 4;
  f.s().invalidar_render();
  f.ev(window_event::RedrawRequested{});
  EXPECT_EQ(desplazado(f), 300.0f + cm::scroll::kRevealMargin - 200.0f);
  f.ev(window_event::RedrawRequested{});
  const auto r = rect_de_foco(f, 2);
  ASSERT_TRUE(r);
  EXPECT_GE(r->y, 0.0f);
  EXPECT_LE(r->y + r->h, 200.0f);
  // A notch of the wheel back towards the start leaves key 2 partly out of sight, and so it
  // stays, frame after frame.
  f.mover(100, 100);
  f.ev(window_event::MouseWheel{window_event::LineDelta{0, 1}});
  const float movido = desplazado(f);
  EXPECT_EQ(movido, 108.0f - cm::scroll::kLinePx);
  for (int i = 0; i < 3; ++i) {
    f.s().invalidar_render();
    f.ev(window_event::RedrawRequested{});
    EXPECT_EQ(desplazado(f), movido);
  }
}

// A row the application scrolls itself, building only the buttons near its visible part: a
// button before it (key 50), the row 300 wide holding buttons 1 to 8 of a track 108 apart
// and moved 324 to the left, so that 3, 4 and 5 (in part) are in sight, and a button after
// it (key 60).
V fila_virtual(std::optional<cm::FocusRow> fila_de_foco = std::nullopt) {
  namespace fx = dravel_flex;
  V pista;
  pista.style.position = fx::Position::Absolute;
  pista.style.inset.left = fx::Length::px(-324.0f);
  pista.style.inset.top = fx::Length::px(0.0f);
  pista.style.size = {fx::Length::px(1000), fx::Length::px(40)};
  std::vector<V> botones;
  for (int i = 1; i <= 8; ++i) {
    V b =
        en(108.0f * static_cast<float>(i), 0, 100, 40, V().on_click({"acto " + std::to_string(i)}));
    b.focus_key = uint64_t(i);
    botones.push_back(std::move(b));
  }
  pista = std::move(pista).children(std::move(botones));
  pista.raro().on_scroll_rest =
      std::make_shared<const cm::ScrollRestHandler::element_type>([](float dx, float dy) {
        cm::ScrollRest rest;
        rest.rest_dy = dy;
        rest.message =
            cm::Message(prueba::Msg{fmt::format("desplaza {}", dx * cm::hit::kPixelsPerLine)});
        return rest;
      });
  std::vector<V> una;
  una.push_back(std::move(pista));
  V fila = en(0, 60, 300, 40, V().children(std::move(una)));
  fila.clip = true;
  if (fila_de_foco) fila = std::move(fila).focus_row(fila_de_foco->entry);
  V antes = en(0, 0, 60, 40, V().on_click({"antes"}));
  antes.focus_key = 50;
  V despues = en(0, 120, 60, 40, V().on_click({"despues"}));
  despues.focus_key = 60;
  return raiz(std::move(antes), std::move(fila), std::move(despues));
}

// Tab into the row from before it lands on its first button in sight, Shift+Tab from after
// it on its last in sight; inside it, Tab and Shift+Tab step on to the buttons out of sight,
// which the row is asked to bring in (as it is for one partly in sight or flush with its
// edge), 8 pixels clear of the edge for the ring.
TEST(Scrolling, TabEntersARowTheAppScrollsWhereItIsInSight) {
  Fixture f([] { return fila_virtual(); });
  const struct {
    std::optional<uint64_t> desde;
    bool shift;
    uint64_t foco;
    Log log;
  } casos[] = {
      {50, false, 3, {"desplaza -8"}}, {3, false, 4, {}},
      {5, false, 6, {"desplaza 132"}}, {3, true, 2, {"desplaza -116"}},
      {60, true, 5, {"desplaza 24"}},  {5, true, 4, {}},
      {std::nullopt, true, 60, {}},
  };
  for (const auto& c : casos) {
    f.log().clear();
    f.s().focus = c.desde;
    eventloop::input::build_hit_cache(f.runtime, f.s());
    f.mods(Modifiers{.shift = c.shift});
    f.tecla(Named{NamedKey::Tab});
    EXPECT_EQ(f.s().focus, c.foco) << (c.desde ? *c.desde : 0) << (c.shift ? " shift" : "");
    EXPECT_EQ(f.log(), c.log) << c.foco;
  }
}

// The same row as one stop entered at button 4: Tab enters and leaves it; inside it the
// arrows, Home, End and the page keys (by the two buttons it shows whole) move the focus and
// ask the row to bring the new one into sight, 8 pixels clear of its edge; at an end the key
// stays the row's; with a modifier, or with the focus outside, the key goes to the
// application. A held arrow keeps stepping.
TEST(Scrolling, AFocusRowIsOneStopWalkedByItsKeys) {
  Fixture f([] { return fila_virtual(cm::FocusRow{4}); });
  const struct {
    uint64_t desde;
    NamedKey tecla;
    Modifiers mods;
    uint64_t foco;
    Log log;
  } casos[] = {
      {50, NamedKey::Tab, {}, 4, {}},
      {4, NamedKey::Tab, {}, 60, {}},
      {60, NamedKey::Tab, {.shift = true}, 4, {}},
      {6, NamedKey::Tab, {.shift = true}, 50, {}},
      {4, NamedKey::Right, {}, 5, {"desplaza 24"}},
      {4, NamedKey::Left, {}, 3, {"desplaza -8"}},
      {4, NamedKey::Home, {}, 1, {"desplaza -224"}},
      {4, NamedKey::End, {}, 8, {"desplaza 348"}},
      {4, NamedKey::PageDown, {}, 6, {"desplaza 132"}},
      {4, NamedKey::PageUp, {}, 2, {"desplaza -116"}},
      {1, NamedKey::Left, {}, 1, {}},
      {8, NamedKey::End, {}, 8, {}},
      {4, NamedKey::Right, {.shift = true}, 4, {"key #14"}},
      {4, NamedKey::Home, {.ctrl = true}, 4, {"key #7"}},
      {50, NamedKey::Right, {}, 50, {"key #14"}},
  };
  for (const auto& c : casos) {
    f.log().clear();
    f.s().focus = c.desde;
    eventloop::input::build_hit_cache(f.runtime, f.s());
    f.mods(c.mods);
    f.tecla(Named{c.tecla});
    EXPECT_EQ(f.s().focus, c.foco) << c.desde << " key " << static_cast<int>(c.tecla);
    EXPECT_EQ(f.log(), c.log) << c.desde << " key " << static_cast<int>(c.tecla);
  }
  f.mods({});
  f.log().clear();
  f.s().focus = 4;
  eventloop::input::build_hit_cache(f.runtime, f.s());
  f.tecla(Named{NamedKey::Right});
  eventloop::input::build_hit_cache(f.runtime, f.s());
  f.esperar(600ms);
  f.esperar(0ms);
  EXPECT_EQ(f.s().focus, 6u);
  EXPECT_EQ(f.log(), (Log{"desplaza 24", "desplaza 132"}));
}

// Two screens, told apart by the window's title: the first ("uno") holds three buttons (keys
// 100 to 102); the digit 2, once the model logged it, shows the second ("dos"), with three
// buttons of its own (200 to 202) where those stood.
bool en_la_segunda(const AppEntrada::Model& m) {
  return std::find(m.log.begin(), m.log.end(), "key 2") != m.log.end();
}
V dos_pantallas(const AppEntrada::Model& m) {
  const bool dos = en_la_segunda(m);
  std::vector<V> hijos;
  for (int i = 0; i < 3; ++i) {
    V v = en(10 + 120.0f * i, 10, 100, 40,
             V().on_click({(dos ? "otro " : "boton ") + std::to_string(i)}));
    v.focus_key = uint64_t((dos ? 200 : 100) + i);
    hijos.push_back(std::move(v));
  }
  return prueba::raiz_de(std::move(hijos));
}

// Input that comes faster than frames: each key, click and reader's action is taken against
// the tree and the focus that the input before it left, exactly as when a frame was drawn
// after each one. Every sequence runs twice, with a frame after each step and with none
// between the steps, and both end on the same focus having sent the same messages.
TEST(Keys, InputBetweenTwoFramesIsTakenAgainstWhatTheInputBeforeItLeft) {
  using Paso = std::function<void(Fixture&)>;
  const auto tecla = [](NamedKey k, Modifiers m = {}) -> Paso {
    return [k, m](Fixture& f) {
      f.mods(m);
      f.tecla(Named{k});
      f.mods({});
    };
  };
  const Paso dos = [](Fixture& f) { f.tecla(Character{"2"}, "2"); };
  const auto clic = [](double x, double y) -> Paso { return [x, y](Fixture& f) { f.clic(x, y); }; };
  // The reader's focus action on the mounted node `indice`.
  const auto foco_del_lector = [](uint64_t indice) -> Paso {
    return [indice](Fixture& f) {
      f.runtime.user_event(
          f.loop, user_event::Accessibility{a11y::ActionRequested{AccionAccesible::Focus, indice}});
    };
  };
  const auto shift = Modifiers{.shift = true};
  struct Caso {
    const char* nombre;
    std::function<V(const AppEntrada::Model&)> vista;
    std::vector<Paso> pasos;
    uint64_t foco;
    Log log;
  };
  const Caso casos[] = {
      {"Tab Tab Enter presses the third button",
       dos_pantallas,
       {tecla(NamedKey::Tab), tecla(NamedKey::Tab), tecla(NamedKey::Enter)},
       102,
       {"boton 2"}},
      {"Shift+Tab twice from the first",
       dos_pantallas,
       {tecla(NamedKey::Tab, shift), tecla(NamedKey::Tab, shift)},
       101,
       {}},
      {"Space on what Tab reached, then Tab on",
       dos_pantallas,
       {tecla(NamedKey::Tab), tecla(NamedKey::Space), tecla(NamedKey::Tab)},
       102,
       {"boton 1"}},
      {"into the row, then its keys",
       [](const AppEntrada::Model&) { return fila_virtual(cm::FocusRow{4}); },
       {tecla(NamedKey::Tab), tecla(NamedKey::Right), tecla(NamedKey::Right),
        tecla(NamedKey::PageUp), tecla(NamedKey::End)},
       8,
       {"desplaza 24", "desplaza 132", "desplaza 348"}},
      {"a screen key, then Tab on the new screen",
       dos_pantallas,
       {dos, tecla(NamedKey::Tab), tecla(NamedKey::Enter)},
       201,
       {"key 2", "otro 1"}},
      {"a screen key, then a click on the new screen",
       dos_pantallas,
       {dos, clic(260, 30)},
       202,
       {"key 2", "otro 2"}},
      {"the reader's focus, then Tab",
       dos_pantallas,
       {tecla(NamedKey::Tab), foco_del_lector(3), tecla(NamedKey::Tab)},
       100,
       {}},
  };
  for (const Caso& c : casos) {
    for (const bool con_cuadros : {true, false}) {
      SCOPED_TRACE(
          fmt::format("{}, {}", c.nombre, con_cuadros ? "a frame after each" : "no frame"));
      AppEntrada::vista_del_modelo = c.vista;
      AppEntrada::titulo_del_modelo = [](const AppEntrada::Model& m) {
        return std::string(en_la_segunda(m) ? "dos" : "uno");
      };
      Fixture f([] { return V(); }, /*cuadros_reales=*/true);
      f.ev(window_event::RedrawRequested{});
      for (const Paso& paso : c.pasos) {
        paso(f);
        if (con_cuadros) f.ev(window_event::RedrawRequested{});
      }
      f.ev(window_event::RedrawRequested{});
      EXPECT_EQ(f.s().focus, c.foco);
      EXPECT_EQ(f.log(), c.log);
      AppEntrada::vista_del_modelo = nullptr;
      AppEntrada::titulo_del_modelo = nullptr;
    }
  }
}

// A key pressed, released and pressed again is pressed twice, whatever repeat flag the shell
// gave it; only a key held down repeats, and Enter held down presses once.
TEST(Keys, APressIsAPressWhateverTheShellGuessed) {
  struct Golpe {
    KeyState estado;
    bool repite;  // the shell's flag
  };
  const struct {
    const char* nombre;
    std::vector<Golpe> golpes;
    Log log;
  } casos[] = {
      {"pressed, released, pressed again with the flag set",
       {{KeyState::Pressed, false}, {KeyState::Released, false}, {KeyState::Pressed, true}},
       {"boton 1", "up #0", "boton 1"}},
      {"held down: the shell's repeats",
       {{KeyState::Pressed, false},
        {KeyState::Pressed, true},
        {KeyState::Pressed, true},
        {KeyState::Released, false}},
       {"boton 1", "key #0 r", "key #0 r", "up #0"}},
      {"a release lost: the next press is a press",
       {{KeyState::Pressed, false}, {KeyState::Pressed, false}},
       {"boton 1", "boton 1"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Fixture f([] { return tres_enfocables(); });
    f.s().focus = 101;
    for (const Golpe& g : c.golpes) {
      eventloop::input::build_hit_cache(f.runtime, f.s());
      f.tecla(Named{NamedKey::Enter}, std::nullopt, g.estado, g.repite);
    }
    EXPECT_EQ(f.log(), c.log);
  }
  // A press flagged as a repeat of a key that is not down is not the system's repeat.
  Fixture f([] { return raiz(); });
  f.tecla(Character{"a"}, "a", KeyState::Pressed, true);
  EXPECT_FALSE(f.s().system_repeat_seen);
  EXPECT_EQ(f.log(), Log{"key a"});
}

// A shell that loses releases (SDL drops those it takes for half of an autorepeat, as every
// one of a burst typed at once) or sends them in another order, and whose modifier changes lag
// behind: each key is taken with the modifiers its own event tells, and a modifier key whose
// release never came is not down once a key tells it is not held.
TEST(Keys, TheModifiersAndTheKeysDownComeFromEachKey) {
  using Evento = std::variant<window_event::KeyboardInput, Modifiers>;  // a key, or a change
  const Modifiers nada{}, shift{.shift = true}, ctrl{.ctrl = true};
  const auto pulsa = [](ShellKey k, Modifiers m, std::optional<std::string> t = std::nullopt,
                        bool repite = false) {
    return Evento(prueba::tecla_x(std::move(k), KeyState::Pressed, m, std::move(t), repite));
  };
  const auto suelta = [](ShellKey k, Modifiers m) {
    return Evento(prueba::tecla_x(std::move(k), KeyState::Released, m));
  };
  const ShellKey tab = Named{NamedKey::Tab}, mayus = Named{NamedKey::Shift},
                 control = Named{NamedKey::Control}, a = Character{"a"};
  const struct {
    const char* nombre;
    std::vector<Evento> eventos;
    uint64_t foco;  // from the middle one of three
    Log log;        // after the runtime's repeat had its time
    Modifiers al_final;
  } casos[] = {
      {"Shift+Tab, then Tab with no release between",
       {shift, pulsa(mayus, shift), pulsa(tab, shift), pulsa(tab, nada)},
       101,
       {"key #15"},
       nada},
      {"the shell's last change says Shift, the key says none",
       {shift, pulsa(tab, nada)},
       102,
       {},
       nada},
      {"releases in another order than the presses",
       {shift, pulsa(mayus, shift), pulsa(tab, shift), suelta(mayus, nada), suelta(tab, nada),
        pulsa(tab, nada)},
       101,
       {"key #15", "up #15", "up #3"},
       nada},
      {"Shift pressed again after its release was lost, flagged a repeat by the shell",
       {shift, pulsa(mayus, shift), pulsa(tab, nada), pulsa(mayus, shift, std::nullopt, true)},
       102,
       {"key #15", "key #15"},
       shift},
      {"Ctrl's release lost: a key typed after it repeats as one typed alone",
       {ctrl, pulsa(control, ctrl), pulsa(a, nada, "a")},
       101,
       {"key #16", "key a", "key a r"},
       nada},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Fixture f([] { return tres_enfocables(); });
    f.s().focus = 101;
    for (const Evento& e : c.eventos) {
      if (const auto* m = std::get_if<Modifiers>(&e))
        f.mods(*m);
      else
        f.ev(std::get<window_event::KeyboardInput>(e));
    }
    f.esperar(std::chrono::milliseconds(600));
    f.esperar(std::chrono::nanoseconds(0));
    EXPECT_EQ(f.s().focus, c.foco);
    EXPECT_EQ(f.log(), c.log);
    EXPECT_EQ(f.s().modifiers, c.al_final);
    EXPECT_FALSE(f.s().system_repeat_seen);
  }
}

// Actions whose jobs finish late. Screen k (k results shown so far) holds three buttons, keys
// 100·(k+1) to 100·(k+1)+2, each starting an action "accion k.i"; the action's result is the
// job's message "hecho", posted later, which shows screen k+1. An action is pending from its
// press until its result is applied.
size_t cuantos(const Log& log, std::string_view prefijo) {
  return static_cast<size_t>(std::count_if(
      log.begin(), log.end(), [&](const std::string& l) { return l.starts_with(prefijo); }));
}
bool accion_pendiente(const AppEntrada::Model& m) {
  return cuantos(m.log, "accion") > cuantos(m.log, "hecho");
}
V pantalla_de_resultados(const AppEntrada::Model& m) {
  const size_t k = cuantos(m.log, "hecho");
  std::vector<V> hijos;
  for (size_t i = 0; i < 3; ++i) {
    V v = en(10 + 120.0f * static_cast<float>(i), 10, 100, 40,
             V().on_click({fmt::format("accion {}.{}", k, i)}));
    v.focus_key = 100 * (k + 1) + i;
    hijos.push_back(std::move(v));
  }
  return prueba::raiz_de(std::move(hijos));
}

struct ConResultados : Fixture {
  ConResultados() : Fixture([] { return V(); }, /*cuadros_reales=*/true) {}
  static void preparar() {
    AppEntrada::vista_del_modelo = pantalla_de_resultados;
    AppEntrada::pendiente = accion_pendiente;
  }
  ~ConResultados() {
    AppEntrada::vista_del_modelo = nullptr;
    AppEntrada::pendiente = nullptr;
  }
  void cuadro() { ev(window_event::RedrawRequested{}); }
  // The job's result arrives.
  void resultado() { runtime.user_event(loop, user_event::Message{Message(prueba::Msg{"hecho"})}); }
  void pulsa(NamedKey k, Modifiers m = {}) {
    if (m.shift) mods(m);
    tecla(Named{k});
    tecla(Named{k}, std::nullopt, KeyState::Released);
    if (m.shift) mods({});
  }
};

// Input typed after an action, before its result, ends where the same input typed after the
// result ends: the same focus and the same messages in the same order. Meanwhile nothing of it
// is taken, and the window keeps drawing.
TEST(Hold, InputAfterAnActionIsTakenAgainstItsResult) {
  using Paso = std::function<void(ConResultados&)>;
  const auto tecla = [](NamedKey k, Modifiers m = {}) -> Paso {
    return [k, m](ConResultados& f) { f.pulsa(k, m); };
  };
  const Paso tab = tecla(NamedKey::Tab), enter = tecla(NamedKey::Enter);
  const auto clic = [](double x, double y) -> Paso {
    return [x, y](ConResultados& f) { f.clic(x, y); };
  };
  const auto foco_del_lector = [](uint64_t indice) -> Paso {
    return [indice](ConResultados& f) {
      f.runtime.user_event(
          f.loop, user_event::Accessibility{a11y::ActionRequested{AccionAccesible::Focus, indice}});
    };
  };
  const struct {
    const char* nombre;
    std::vector<Paso> pasos;  // the first starts an action
  } casos[] = {
      {"Tab Enter on the new screen", {enter, tab, enter}},
      {"Enter again, two presses of one key", {enter, enter}},
      {"Shift+Tab, then Enter", {enter, tecla(NamedKey::Tab, {.shift = true}), enter}},
      {"a click on the new screen's third button", {enter, clic(260, 30)}},
      {"the reader's focus on the second button, then Enter", {enter, foco_del_lector(2), enter}},
      {"Tab Enter, then Tab Enter on the screen that action leaves",
       {enter, tab, enter, tab, enter}},
  };
  for (const auto& c : casos) {
    ConResultados::preparar();
    // Each result posted as soon as its action is pending: the input then comes after it.
    std::optional<uint64_t> foco;
    Log log;
    {
      ConResultados f;
      f.cuadro();
      for (const Paso& paso : c.pasos) {
        paso(f);
        f.cuadro();
        if (accion_pendiente(f.model())) f.resultado();
        f.cuadro();
      }
      foco = f.s().focus;
      log = f.log();
    }
    SCOPED_TRACE(fmt::format("{}: {}", c.nombre, testing::PrintToString(log)));
    ASSERT_GE(cuantos(log, "hecho"), 1u);
    ConResultados::preparar();
    ConResultados f;
    f.cuadro();
    for (const Paso& paso : c.pasos) paso(f);
    // Nothing after the action was taken; frames are still drawn.
    EXPECT_EQ(cuantos(f.log(), "accion"), 1u);
    EXPECT_EQ(f.log().back(), "accion 0.0");
    f.cuadro();
    EXPECT_TRUE(f.s().render_cache) << "the window keeps drawing";
    while (accion_pendiente(f.model())) {
      f.resultado();
      f.cuadro();
    }
    EXPECT_EQ(f.s().focus, foco);
    EXPECT_EQ(f.log(), log);
    EXPECT_TRUE(f.s().retenidas.empty());
  }
}

// However long a result takes, what was typed meanwhile is taken against the screen that result
// shows, and the loop sets no deadline for it. Past 256 held events what is held is dropped,
// and so is every press that comes until the result is shown, none of it taken against the
// screen the result replaces; the application is told how many presses were not taken, the
// count growing with each one. Once the result is shown, input is taken again, and the next
// action holds again.
TEST(Hold, NothingIsTakenAgainstTheScreenItsPendingResultReplaces) {
  {
    SCOPED_TRACE("a result that takes ten minutes");
    ConResultados::preparar();
    ConResultados f;
    f.cuadro();
    f.pulsa(NamedKey::Enter);
    f.pulsa(NamedKey::Tab);
    f.pulsa(NamedKey::Enter);
    f.esperar(0ms);
    EXPECT_EQ(f.loop.control.kind, ControlFlow::Kind::Wait) << "no deadline for the hold";
    f.esperar(10min);
    f.cuadro();
    EXPECT_EQ(f.log(), Log{"accion 0.0"});
    f.resultado();
    f.cuadro();
    EXPECT_EQ(cuantos(f.log(), "accion"), 2u);
    EXPECT_EQ(f.log().back(), "accion 1.1") << "Tab Enter on the screen the result shows";
  }
  ConResultados::preparar();
  ConResultados f;
  f.cuadro();
  f.pulsa(NamedKey::Enter);
  const std::optional<uint64_t> foco = f.s().focus;
  for (int i = 0; i < 130; ++i) f.pulsa(NamedKey::Tab);
  // Enter's release and 255 more held, let go with the 257th: 128 presses; the two Tabs after
  // them dropped and told one by one.
  EXPECT_EQ(f.log(), (Log{"accion 0.0", "sin tomar 128", "sin tomar 129", "sin tomar 130"}));
  EXPECT_TRUE(f.s().retenidas.empty()) << f.s().retenidas.size();
  // A key, a click, a reader's action and time: nothing reaches the old screen.
  f.pulsa(NamedKey::Enter);
  f.clic(140, 30);
  f.runtime.user_event(f.loop,
                       user_event::Accessibility{a11y::ActionRequested{AccionAccesible::Click, 2}});
  f.esperar(1h);
  f.cuadro();
  EXPECT_EQ(f.s().focus, foco);
  EXPECT_EQ(f.log(), (Log{"accion 0.0", "sin tomar 128", "sin tomar 129", "sin tomar 130",
                          "sin tomar 131", "sin tomar 132", "sin tomar 133"}));
  // The result shown, the keys are taken on the screen it shows.
  f.resultado();
  f.cuadro();
  EXPECT_EQ(f.s().focus, 200u) << "the focus keeps its place";
  f.pulsa(NamedKey::Tab);
  f.pulsa(NamedKey::Enter);
  EXPECT_EQ(f.log().back(), "accion 1.1");
  f.pulsa(NamedKey::Tab);
  EXPECT_EQ(f.s().retenidas.size(), 3u) << "the next action holds again: Enter's release, Tab";
  EXPECT_EQ(cuantos(f.log(), "sin tomar"), 6u);
}

// Shift turns the wheel sideways: a notch over the row moves its track, not the panel.
TEST(Scrolling, ShiftTurnsTheWheelSideways) {
  Fixture f([] { return fila_virtual(); });
  eventloop::input::build_hit_cache(f.runtime, f.s());
  f.mover(100, 80);
  f.mods(Modifiers{.shift = true});
  f.ev(window_event::MouseWheel{window_event::LineDelta{0, -1}});
  EXPECT_EQ(f.log(), Log{"desplaza 20"});
}

TEST(Scrolling, TheWheelAndThePageKeysMoveTheAreaTheAppLeavesThemTo) {
  AppEntrada::deja_paginas = true;
  Fixture f(lista_desplazable);
  eventloop::input::build_hit_cache(f.runtime, f.s());
  f.mover(100, 100);
  const int antes = f.loop.ventana(0).redraws;
  f.ev(window_event::MouseWheel{window_event::LineDelta{0, -1}});  // a notch towards the user
  EXPECT_EQ(desplazado(f), cm::scroll::kLinePx);
  EXPECT_GT(f.loop.ventana(0).redraws, antes);
  EXPECT_FALSE(f.s().render_cache) << "the next frame is drawn afresh";
  eventloop::input::build_hit_cache(f.runtime, f.s());
  f.ev(window_event::MouseWheel{window_event::LineDelta{0, 1}});
  EXPECT_EQ(desplazado(f), 0.0f);
  // Outside the area the wheel moves nothing.
  eventloop::input::build_hit_cache(f.runtime, f.s());
  f.mover(350, 100);
  f.ev(window_event::MouseWheel{window_event::LineDelta{0, -3}});
  EXPECT_EQ(desplazado(f), 0.0f);

  const struct {
    NamedKey tecla;
    float offset;
  } pasos[] = {{NamedKey::PageDown, 152},
               {NamedKey::PageDown, 300},
               {NamedKey::PageUp, 148},
               {NamedKey::Home, 0},
               {NamedKey::End, 300}};
  for (const auto& p : pasos) {
    eventloop::input::build_hit_cache(f.runtime, f.s());
    f.tecla(Named{p.tecla});
    EXPECT_EQ(desplazado(f), p.offset) << static_cast<int>(p.tecla);
  }
  EXPECT_TRUE(f.log().empty());
  // With Ctrl they scroll nothing.
  eventloop::input::build_hit_cache(f.runtime, f.s());
  f.mods(Modifiers{.ctrl = true});
  f.tecla(Named{NamedKey::Home});
  EXPECT_EQ(desplazado(f), 300.0f);
  AppEntrada::deja_paginas = false;
  // An application that takes them keeps them.
  f.mods({});
  eventloop::input::build_hit_cache(f.runtime, f.s());
  f.tecla(Named{NamedKey::Home});
  EXPECT_EQ(desplazado(f), 300.0f);
  EXPECT_EQ(f.log().size(), 1u);
}

TEST(Copy, CtrlCCopiesTheFocusedNodesCopyText) {
  Fixture f(lista_desplazable);
  eventloop::input::build_hit_cache(f.runtime, f.s());
  f.mods(Modifiers{.ctrl = true});
  f.tecla(Character{"c"}, "c");
  EXPECT_FALSE(f.portapapeles->texto);
  EXPECT_EQ(f.log(), Log{"key c"}) << "nothing focused: the application's";
  f.s().focus = 3;  // a row without a copy text
  eventloop::input::build_hit_cache(f.runtime, f.s());
  f.tecla(Character{"c"}, "c");
  EXPECT_FALSE(f.portapapeles->texto);
  f.s().focus = 20;
  eventloop::input::build_hit_cache(f.runtime, f.s());
  f.tecla(Character{"c"}, "c");
  EXPECT_EQ(f.portapapeles->texto, "el token");
  EXPECT_EQ(f.log(), (Log{"key c", "key c"}));
}

TEST(Selection, ByteRangesOverMultiByteText) {
  // "añb€z": a(0) ñ(1,2) b(3) €(4,5,6) z(7), length 8.
  const std::string t =
      "a\xC3\xB1"
      "b\xE2\x82\xAC"
      "z";
  struct Caso {
    size_t a, b;
    std::optional<std::string> sub;
  };
  const Caso casos[] = {{0, 0, ""},
                        {0, 3, "a\xC3\xB1"},
                        {3, 0, "a\xC3\xB1"},  // a backwards selection
                        {1, 7,
                         "\xC3\xB1"
                         "b\xE2\x82\xAC"},
                        {0, 8, t},
                        {2, 4, std::nullopt},  // inside ñ
                        {4, 6, std::nullopt},  // inside €
                        {0, 9, std::nullopt}};
  for (const Caso& c : casos)
    EXPECT_EQ(eventloop::helpers::texto_de_rango(t, c.a, c.b), c.sub) << c.a << "-" << c.b;
}

V texto_seleccionable() {
  V v = en(0, 0, 400, 40,
           V().text("a\xC3\xB1"
                    "b\xE2\x82\xAC"
                    "z",
                    20, {0, 0, 0, 1}));
  v.cm::CommonAttributes::text->align = 0;
  v.raro().selectable = 5;
  return raiz(std::move(v), con_clic(0, 100, "otro"));
}

TEST(Selection, DraggingPublishesWholeCharactersAndCtrlCCopiesThem) {
  Fixture f(texto_seleccionable);
  publicar_seleccion(std::nullopt);
  f.mover(0, 20);
  f.boton(true);
  f.boton(false);
  EXPECT_EQ(texto_seleccionado(), std::nullopt) << "collapsed";
  f.mods(Modifiers{.ctrl = true});
  f.tecla(Character{"c"}, "c");
  EXPECT_EQ(f.log(), Log{"key c"}) << "an empty selection goes on to the application";
  EXPECT_FALSE(f.portapapeles->texto);

  f.mods({});
  f.mover(0, 20);
  f.boton(true);
  std::vector<std::string> vistos;
  for (double x = 0; x <= 400; x += 3) {
    eventloop::input::build_hit_cache(f.runtime, f.s());
    f.mover(x, 20);
    if (std::optional<std::string> t = texto_seleccionado()) vistos.push_back(*t);
  }
  f.boton(false);
  ASSERT_FALSE(vistos.empty());
  for (const std::string& v : vistos) {
    EXPECT_TRUE(eventloop::helpers::texto_de_rango(v, 0, v.size())) << "whole characters";
    EXPECT_EQ(std::string("a\xC3\xB1"
                          "b\xE2\x82\xAC"
                          "z")
                  .rfind(v, 0),
              0u)
        << v;
  }
  EXPECT_EQ(vistos.back(),
            "a\xC3\xB1"
            "b\xE2\x82\xAC"
            "z");
  eventloop::input::build_hit_cache(f.runtime, f.s());
  f.mods(Modifiers{.shift = true, .ctrl = true});
  f.tecla(Character{"C"}, "C");
  EXPECT_EQ(f.portapapeles->texto,
            "a\xC3\xB1"
            "b\xE2\x82\xAC"
            "z");
  EXPECT_EQ(f.log(), Log{"key c"}) << "the copy consumed the key";

  // A press elsewhere clears it; Ctrl+C then reaches the application.
  f.mods({});
  f.clic(10, 110);
  f.mods(Modifiers{.ctrl = true});
  eventloop::input::build_hit_cache(f.runtime, f.s());
  f.tecla(Character{"c"}, "c");
  EXPECT_EQ(f.log(), (Log{"key c", "otro", "key c"}));
}

// Two texts under one selection key, and what the view makes of the first: the highlight
// goes to the first node with the key alone, and only when it is a plain text.
V dos_con_la_clave(bool primero_plano) {
  V primero = en(10, 10, 300, 30, V().text("cuadro", 14, {0, 0, 0, 1}));
  if (!primero_plano)
    primero.cm::CommonAttributes::text->spans = std::vector<dravel_text::TextSpan>{};
  primero.raro().selectable = 5;
  V segundo = en(10, 60, 300, 30, V().text("cuadro", 14, {0, 0, 0, 1}));
  segundo.raro().selectable = 5;
  return raiz(std::move(primero), std::move(segundo));
}

TEST(Selection, HighlightedOnlyOnAPlainTextFirstWithTheKeyAndAWholeRange) {
  struct Caso {
    const char* nombre;
    bool primero_plano;
    Seleccion seleccion;
    bool pintada;
  };
  const Caso casos[] = {
      {"plain text", true, {1, 4, 5, false}, true},
      {"backwards", true, {4, 1, 5, false}, true},
      {"another key", true, {1, 4, 6, false}, false},
      {"the first with the key has spans", false, {1, 4, 5, false}, false},
      {"collapsed", true, {3, 3, 5, false}, false},
      {"past the text", true, {1, 9, 5, false}, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const bool plano = c.primero_plano;
    Fixture f([plano] { return dos_con_la_clave(plano); }, /*cuadros_reales=*/true);
    f.ev(window_event::RedrawRequested{});
    const dravel_scene::Scene sin_seleccion = f.s().cuadro->scene;
    f.s().selection = c.seleccion;
    f.s().invalidar_render();
    f.ev(window_event::RedrawRequested{});
    EXPECT_EQ(f.s().cuadro->scene != sin_seleccion, c.pintada);
  }
  // A range cut inside a character is not highlighted either.
  Fixture f(texto_seleccionable, /*cuadros_reales=*/true);
  f.ev(window_event::RedrawRequested{});
  const dravel_scene::Scene sin_seleccion = f.s().cuadro->scene;
  for (const Seleccion sel : {Seleccion{2, 4, 5, false}, Seleccion{0, 5, 5, false}}) {
    f.s().selection = sel;
    f.s().invalidar_render();
    f.ev(window_event::RedrawRequested{});
    EXPECT_EQ(f.s().cuadro->scene, sin_seleccion) << sel.anchor << "-" << sel.focus;
  }
  f.s().selection = Seleccion{1, 4, 5, false};
  f.s().invalidar_render();
  f.ev(window_event::RedrawRequested{});
  EXPECT_NE(f.s().cuadro->scene, sin_seleccion) << "\"\u00f1b\" is whole";
}

TEST(Selection, EveryStepOfTheDragRepaintsTheHighlightAndNothingElseChanges) {
  Fixture f(texto_seleccionable, /*cuadros_reales=*/true);
  f.ev(window_event::RedrawRequested{});
  const dravel_scene::Scene sin_seleccion = f.s().cuadro->scene;
  f.mover(0, 20);
  f.boton(true);
  ASSERT_TRUE(f.s().selection);
  f.ev(window_event::RedrawRequested{});
  EXPECT_EQ(f.s().cuadro->scene, sin_seleccion) << "a collapsed selection shows nothing";
  std::vector<dravel_scene::Scene> vistas;
  for (double x : {12.0, 28.0, 400.0}) {
    const int pedidos = f.loop.ventana(0).redraws;
    f.mover(x, 20);
    EXPECT_FALSE(f.s().render_cache) << "the extension invalidates the frame";
    EXPECT_GT(f.loop.ventana(0).redraws, pedidos);
    f.ev(window_event::RedrawRequested{});
    vistas.push_back(f.s().cuadro->scene);
    // What the frame added over the tree is the highlight of the selection as it stands.
    dravel_scene::Scene esperado = sin_seleccion;
    eventloop::input::pintar_seleccion(esperado, *f.s().typesetter,
                                       f.s().render_cache->mounted.nodes,
                                       f.s().render_cache->layout, *f.s().selection);
    EXPECT_EQ(f.s().cuadro->scene, esperado) << x;
  }
  EXPECT_NE(vistas[0], vistas[1]);
  EXPECT_NE(vistas[1], vistas[2]);
  // The release keeps the highlight; a press elsewhere takes it away.
  f.boton(false);
  f.ev(window_event::RedrawRequested{});
  EXPECT_EQ(f.s().cuadro->scene, vistas.back());
  f.clic(10, 110);
  f.ev(window_event::RedrawRequested{});
  EXPECT_EQ(f.s().cuadro->scene, sin_seleccion);
}

TEST(Probe, ItsLineAndItsSwitch) {
  EXPECT_EQ(eventloop::input::linea_de_tecla({Character{"a"}, "a"}, Modifiers{.ctrl = true}, 1234),
            "dravel-key: t=1234 state=Pressed repeat=false logical=Character(\"a\") "
            "text=Some(\"a\") text_all_mods=None "
            "mods=Some(Modifiers { shift: false, ctrl: true, alt: false, meta: false })");
  EXPECT_EQ(eventloop::input::linea_de_tecla(
                {Named{NamedKey::Left}, std::nullopt, KeyState::Released, true}, {}, 0),
            "dravel-key: t=0 state=Released repeat=true logical=Named(ArrowLeft) text=None "
            "text_all_mods=None "
            "mods=Some(Modifiers { shift: false, ctrl: false, alt: false, meta: false })");
  EXPECT_FALSE(eventloop::input::interruptor_probe(std::nullopt));
  EXPECT_FALSE(eventloop::input::interruptor_probe("0"));
  EXPECT_TRUE(eventloop::input::interruptor_probe(""));
  EXPECT_TRUE(eventloop::input::interruptor_probe("1"));
  EXPECT_TRUE(interruptor_click_diag(""));
  EXPECT_FALSE(interruptor_click_diag(std::nullopt));
  EXPECT_TRUE(eventloop::input::key_is_char(Character{"C"}, 'c'));
  EXPECT_FALSE(eventloop::input::key_is_char(Character{"\xC3\xA9"}, 'c'));
}

// A button, and an over-layer panel with a screen-click node inside it.
V con_panel() {
  V panel = en(150, 10, 80, 60, V().on_click({"panel"}));
  panel.over_layer = true;
  V dentro = en(10, 10, 20, 20);
  dentro.raro().on_click_screen =
      prueba::punto([](float, float, float, float) { return "pantalla"; });
  std::vector<V> hijos;
  hijos.push_back(std::move(dentro));
  return raiz(con_clic(10, 20, "a"), std::move(panel).children(std::move(hijos)));
}

TEST(ClickDiag, ItsLinesForAPress) {
  struct Caso {
    float x, y;
    bool reconstruido;
    Log lineas;
  };
  const Caso casos[] = {
      {30.4f,
       25.6f,
       false,
       {"[click-diag] handle_left_press cursor=(30,26) cache=vigente",
        "[click-diag] cursor=(30,26) GANA idx=1 rect=Some(Rect { x: 10.0, y: 20.0, w: 100.0, h: "
        "40.0 }) on_click=true on_click_screen=false over_layer=false"}},
      {5,
       150,
       true,
       {"[click-diag] handle_left_press cursor=(5,150) cache=frío→reconstruido",
        "[click-diag] cursor=(5,150) sin hit"}},
      {220,
       60,
       false,
       {"[click-diag] handle_left_press cursor=(220,60) cache=vigente",
        "[click-diag] cursor=(220,60) GANA idx=2 rect=Some(Rect { x: 150.0, y: 10.0, w: 80.0, h: "
        "60.0 }) on_click=true on_click_screen=false over_layer=true",
        "[click-diag]   over idx=2 subtree_end=4 rect=(150,10,80,60) → contiene el cursor"}},
      {165,
       25,
       false,
       {"[click-diag] handle_left_press cursor=(165,25) cache=vigente",
        "[click-diag] cursor=(165,25) GANA idx=3 rect=Some(Rect { x: 160.0, y: 20.0, w: 20.0, h: "
        "20.0 }) on_click=false on_click_screen=true over_layer=false",
        "[click-diag]   over idx=2 subtree_end=4 rect=(150,10,80,60) → contiene el cursor"}},
      // The panel's right edge is outside it.
      {230,
       30,
       false,
       {"[click-diag] handle_left_press cursor=(230,30) cache=vigente",
        "[click-diag] cursor=(230,30) sin hit"}},
  };
  Fixture f(con_panel);
  eventloop::input::build_hit_cache(f.runtime, f.s());
  for (const Caso& c : casos)
    EXPECT_EQ(eventloop::input::lineas_click_diag(*f.s().render_cache, c.x, c.y, c.reconstruido),
              c.lineas)
        << c.x << "," << c.y;
}

TEST(ClickDiag, APressWritesTheLinesOnlyWhileTheVariableWasSetAtFirstUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each in a process of its own, where the switch is read for the first time.
  EXPECT_EXIT(
      {
        setenv("MEDIA_CLICK_DIAG", "", 1);
        Fixture f(con_panel);
        f.mover(30, 25);
        f.boton(true);
        std::exit(f.s().pending_click ? 0 : 1);
      },
      testing::ExitedWithCode(0),
      "\\[click-diag\\] handle_left_press cursor=\\(30,25\\) cache=frío→reconstruido\n"
      "\\[click-diag\\] cursor=\\(30,25\\) GANA idx=1 rect=Some\\(Rect \\{ x: 10\\.0, y: "
      "20\\.0, w: 100\\.0, h: 40\\.0 \\}\\) on_click=true on_click_screen=false "
      "over_layer=false\n$");
  EXPECT_EXIT(
      {
        unsetenv("MEDIA_CLICK_DIAG");
        const bool antes = click_diag_enabled();
        setenv("MEDIA_CLICK_DIAG", "1", 1);
        Fixture f(con_panel);
        f.mover(30, 25);
        f.boton(true);
        std::exit(!antes && !click_diag_enabled() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
}

// A secondary window whose tree the test mounts (the runtime gives them no content).
struct Secundaria : Fixture {
  Secundaria() : Fixture([] { return raiz(); }) {
    runtime.user_event(loop, user_event::OpenWindow{"otra", 5, 320, 200});
    SecondaryState& w = runtime.secondaries.at(0);
    w.vista = [] {
      V boton = en(0, 0, 100, 50, V().on_click({"sec clic"}));
      V lista = en(0, 60, 100, 100);
      lista.raro().on_scroll = std::make_shared<const cm::ScrollHandler::element_type>(
          [](float dx, float dy) { return prueba::msg(fmt::format("rueda {} {}", dx, dy)); });
      V fuente = en(120, 0, 50, 50);
      fuente.raro().draggable =
          std::make_shared<const cm::DragHandler::element_type>([](cm::DragPhase p, float, float) {
            return prueba::msg(p == cm::DragPhase::Move ? "sec mueve" : "sec fin");
          });
      fuente.raro().drag_payload = 9;
      V destino = en(200, 0, 100, 100);
      destino.raro().on_drop = std::make_shared<const cm::DropHandler::element_type>(
          [](uint64_t p) { return prueba::msg("sec soltado " + std::to_string(p)); });
      return cm::ViewNode(
          raiz(std::move(boton), std::move(lista), std::move(fuente), std::move(destino)));
    };
    runtime.render_secondary(0);
  }
  void ev2(WindowEvent e) { runtime.window_event(loop, loop.ventana(1).id(), std::move(e)); }
};

TEST(SecondaryWindow, AClickIsSentOnThePress) {
  Secundaria f;
  f.ev2(window_event::CursorMoved{10, 10});
  f.ev2(window_event::MouseInput{window_event::Button::Left, true});
  EXPECT_EQ(f.log(), Log{"sec clic"}) << "on the press";
  f.ev2(window_event::MouseInput{window_event::Button::Left, false});
  EXPECT_EQ(f.log(), Log{"sec clic"});
}

TEST(SecondaryWindow, WheelAndDropOnItsOwnTree) {
  {
    Secundaria f;
    f.ev2(window_event::CursorMoved{10, 100});
    f.ev2(window_event::MouseWheel{window_event::LineDelta{0, 2}});
    ASSERT_EQ(f.log().size(), 1u);
    EXPECT_EQ(f.log()[0].rfind("rueda", 0), 0u);
    EXPECT_TRUE(f.s().pending_wheel == std::nullopt) << "the main window keeps nothing";
  }
  {
    Secundaria f;
    f.ev2(window_event::CursorMoved{130, 10});
    f.ev2(window_event::MouseInput{window_event::Button::Left, true});
    f.ev2(window_event::CursorMoved{250, 50});
    f.ev2(window_event::MouseInput{window_event::Button::Left, false});
    EXPECT_EQ(f.log(), (Log{"sec mueve", "sec soltado 9", "sec fin"}));
    // Closing it leaves the main window's events intact.
    f.ev2(window_event::CloseRequested{});
    EXPECT_TRUE(f.runtime.secondaries.empty());
    f.tecla(Character{"q"}, "q");
    EXPECT_EQ(f.log().back(), "key q");
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_ui
