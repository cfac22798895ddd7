// The wheel policy: the desktop test, the conversion into lines, the seeding from the settings
// files and the watcher that follows them, and wheel travel through the runtime.
#include "rueda.h"

#include <ayllu_prueba/carpeta.h>
#include <dravel_entrada/rueda.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app_prueba.h"
#include "falsos.h"
#include "runtime.h"

namespace dravel_ui {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::AppPrueba;
namespace fs = std::filesystem;

// The variable is a list separated by colons. Each entry is trimmed, compared without regard to
// case and must match as a whole: "GNOME: Vistel " applies, "vistelito" and "vistel-x" do not.
// Empty entries are skipped over.
TEST(Rueda, SessionThatAppliesItsOwnDirection) {
  struct Case {
    std::optional<std::string_view> valor;
    bool aplica;
  };
  const Case cases[] = {
      {std::nullopt, false},
      {"", false},
      {"vistel", true},
      {"GNOME:VISTEL", true},
      {"GNOME: Vistel ", true},
      {"ubuntu:GNOME", false},
      {"vistelito", false},
      {"GNOME:vistel-x", false},
      {"\u00a0vistel\t:KDE", true},  // trimmed of Unicode white space
      {"::vistel::", true},
      {"vis:tel", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rueda::sesion_aplica(c.valor), c.aplica) << (c.valor ? *c.valor : "(unset)");
}

TEST(Rueda, TravelInLines) {
  using window_event::LineDelta;
  using window_event::MouseWheel;
  using window_event::PixelDelta;
  struct Case {
    MouseWheel wheel;
    // The first flag is natural direction for the mouse wheel, the second for the touchpad.
    std::pair<bool, bool> politica;
    std::pair<float, float> lineas;
  };
  // The shell's travel moves the content (positive: right and down); the chain's moves the
  // view towards the end: a notch away from the user goes back up, a notch of the sideways
  // wheel to the right goes on to the right.
  const Case cases[] = {
      {{LineDelta{0.0f, -1.0f}}, {false, false}, {0.0f, 1.0f}},
      {{LineDelta{0.0f, -1.0f}}, {true, false}, {0.0f, -1.0f}},
      {{LineDelta{-1.0f, 0.0f}}, {false, false}, {1.0f, 0.0f}},
      {{LineDelta{1.0f, 0.0f}}, {false, false}, {-1.0f, 0.0f}},
      {{LineDelta{-1.0f, 0.0f}}, {true, false}, {-1.0f, 0.0f}},
      {{LineDelta{2.0f, 0.5f}}, {false, true}, {-2.0f, -0.5f}},  // the touchpad flag: not lines
      {{PixelDelta{0.0, 40.0}}, {false, false}, {0.0f, -2.0f}},
      {{PixelDelta{0.0, 40.0}}, {false, true}, {0.0f, 2.0f}},
      {{PixelDelta{-30.0, 10.0}}, {true, false}, {1.5f, -0.5f}},
      {{PixelDelta{-30.0, 10.0}}, {false, true}, {-1.5f, 0.5f}},
  };
  // Line travel follows the first flag and pixel travel the second, and the other flag has no
  // effect. Without the flag the sign is turned round, with it the sign stays. Pixels become lines
  // at 20 to one: 40 px gives -2 lines in the classic direction and 2 in the natural one.
  for (const Case& c : cases) {
    auto [dx, dy] = rueda::en_lineas(c.wheel, c.politica);
    EXPECT_FLOAT_EQ(dx, c.lineas.first);
    EXPECT_FLOAT_EQ(dy, c.lineas.second);
  }
}

// A settings folder of its own, and the desktop variable, for the duration of a test.
class Configuracion : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder has to exist before escribir puts files in it, and it is there even in the test
    // that writes no settings.
    fs::create_directories(raiz_ / "config" / "oskel");
    setenv("XDG_CONFIG_HOME", (raiz_ / "config").c_str(), 1);
    setenv("HOME", raiz_.c_str(), 1);
    // The desktop running the tests might apply its own direction, which would override the
    // settings under test.
    unsetenv("XDG_CURRENT_DESKTOP");
  }
  void TearDown() override {
    unsetenv("XDG_CURRENT_DESKTOP");
    // The policy is shared by the whole process, so it goes back to classic for the tests that
    // follow.
    dravel_entrada::fijar_politica_rueda(false, false);
  }
  // The values go into the JSON text as they are, so a caller can pass JSON escapes, but a bare
  // quote would break the document.
  void escribir(std::string_view raton, std::string_view touchpad) {
    const fs::path destino = raiz_ / "config" / "oskel" / "config.json";
    const fs::path temporal = destino.string() + ".nuevo";
    // The stream is a temporary object, closed and flushed at the end of this statement, before
    // the rename. The doubled braces are how fmt writes a single one.
    std::ofstream(temporal) << fmt::format(
        R"({{"entrada": {{"rueda_raton": "{}", "rueda_touchpad": "{}"}}}})", raton, touchpad);
    // Renaming within one folder swaps the file in one step, so the watcher cannot read a
    // half-written one.
    fs::rename(temporal, destino);
  }
  // Waits up to 5 s for the flags to become `esperada`.
  bool llega(std::pair<bool, bool> esperada) {
    // Changes arrive through the watcher at a time the test does not control, so it polls, 500
    // times 10 ms, instead of sleeping for a fixed time.
    for (int i = 0; i < 500; ++i) {
      if (dravel_entrada::politica_rueda() == esperada) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  const ayllu_prueba::Carpeta carpeta_;
  // Has to stay below carpeta_: members are initialised in the order of declaration, and this one
  // reads the other.
  const fs::path raiz_ = carpeta_.ruta();
};

TEST_F(Configuracion, SeedsFromTheSettingsAndFollowsThem) {
  // The raw string leaves the backslash and the t for the JSON reader, which turns them into a
  // tab. The word is trimmed but its case counts, so the mouse becomes natural and "Natural"
  // leaves the touchpad classic.
  escribir(R"(  natural\t)", "Natural");  // a JSON escape: a tab after the word
  // Kept until the end of the test, since the two later writes have to be noticed without seeding
  // again.
  std::optional<oskel_config::ConfigWatcher> watcher = rueda::sembrar();
  EXPECT_EQ(dravel_entrada::politica_rueda(), std::make_pair(true, false));
  ASSERT_TRUE(watcher) << "the watcher starts";

  // Both flags change at once, so seeing the new pair proves that the file was read again.
  escribir("clasico", " natural ");
  EXPECT_TRUE(llega({false, true}));
  escribir("natural", "natural");
  EXPECT_TRUE(llega({true, true}));
}

TEST_F(Configuracion, TheSessionsOwnDirectionWins) {
  escribir("natural", "natural");
  // Starts from the opposite of the expected result, so the flags can only become false if seeding
  // writes them.
  dravel_entrada::fijar_politica_rueda(true, true);
  setenv("XDG_CURRENT_DESKTOP", "GNOME:VISTEL", 1);
  EXPECT_FALSE(rueda::sembrar()) << "no watcher";
  EXPECT_EQ(dravel_entrada::politica_rueda(), std::make_pair(false, false));

  // Only a whole entry counts as such a session, so this one follows the settings again, with a
  // watcher.
  setenv("XDG_CURRENT_DESKTOP", "GNOME:vistelito", 1);
  std::optional<oskel_config::ConfigWatcher> watcher = rueda::sembrar();
  EXPECT_TRUE(watcher);
  EXPECT_EQ(dravel_entrada::politica_rueda(), std::make_pair(true, true));
}

TEST_F(Configuracion, MissingSettingsAreClassic) {
  // Set to natural first, to show that a missing file resets the flags and does not just leave
  // them alone.
  dravel_entrada::fijar_politica_rueda(true, true);
  std::optional<oskel_config::ConfigWatcher> watcher = rueda::sembrar();
  EXPECT_EQ(dravel_entrada::politica_rueda(), std::make_pair(false, false));
}

// Wheel travel through the runtime, with scroll chains that report what reached them.
struct ConRueda : prueba::RuntimeFalso<AppPrueba> {
  ConRueda() : RuntimeFalso(/*cuadros_reales=*/true) {
    // The hit test always answers with node 0, so these tests do not depend on where the cursor is
    // or what the view holds.
    servicios.scroll.hit_test_scroll_chain = [](auto, const auto&, float, float) {
      return std::vector<size_t>{0};
    };
    // Turns the travel into a message, which ends up in the model's list. The tests read there
    // what reached the chain, and how many times.
    servicios.scroll.consume_scroll_chain = [](auto, std::span<const size_t>, float dx, float dy) {
      return std::vector<Message>{Message(AppPrueba::Msg{fmt::format("scroll {} {}", dx, dy)})};
    };
    // Brings up the window that evento addresses as number 0.
    runtime.resumed(loop);
  }
  std::vector<std::string>& recibidos() { return model().recibidos; }
  void evento(WindowEvent e) { runtime.window_event(loop, loop.ventana(0).id(), std::move(e)); }
};

TEST(RuedaRuntime, TravelBeforeAFrameIsAppliedOnceAfterIt) {
  ConRueda r;
  using window_event::LineDelta;
  r.evento(window_event::MouseWheel{LineDelta{0.0f, -1.0f}});
  r.evento(window_event::MouseWheel{LineDelta{0.0f, -2.0f}});
  EXPECT_TRUE(r.recibidos().empty());
  // Travel that arrives before there is a frame is added up, already in the chain's direction: 1 +
  // 2 = 3 lines down.
  EXPECT_EQ(r.runtime.state->pending_wheel, (std::pair{0.0f, 3.0f}));

  r.evento(window_event::RedrawRequested{});
  // One message with the sum, not one per wheel event.
  EXPECT_EQ(r.recibidos(), std::vector<std::string>{"scroll 0 3"});
  EXPECT_FALSE(r.runtime.state->pending_wheel);
  // A second frame must not deliver the same travel again.
  r.evento(window_event::RedrawRequested{});
  EXPECT_EQ(r.recibidos().size(), 1u);

  // With the render cache present the travel goes straight to the chain.
  r.evento(window_event::MouseWheel{LineDelta{0.0f, -1.0f}});
  EXPECT_EQ(r.recibidos().back(), "scroll 0 1");
}

TEST(RuedaRuntime, CtrlOverAZoomableNodeZoomsInsteadOfScrolling) {
  ConRueda r;
  r.evento(window_event::RedrawRequested{});
  RuntimeState& s = *r.runtime.state;
  ASSERT_TRUE(s.render_cache);
  float factor = 0.0f;
  // Put straight into the mounted tree, since the application's view has no zoom handler. The
  // frame drawn above is what makes this tree available.
  s.render_cache->mounted.nodes[0].on_scale = std::make_shared<const std::function<
      std::optional<Message>(dravel_compositor::GesturePhase, float, float, float)>>(
      [&factor](dravel_compositor::GesturePhase phase, float f, float x, float y) {
        // The factor is kept apart from the message so that it can be compared with a tolerance.
        factor = f;
        return Message(AppPrueba::Msg{fmt::format("zoom {} {} {}", static_cast<int>(phase), x, y)});
      });
  // Reports node 0 and shifts the point by (1, 2), so the handler's coordinates show that they
  // come from the hit and not from the cursor: (11, 12) arrives as (10, 10).
  r.servicios.scroll.scale_hit_from_cache = [](const ArbolDeHits&, float x, float y) {
    return std::optional<CadenasDeScroll::Zoom>({0, x - 1.0f, y - 2.0f});
  };
  s.cursor_pos = std::pair{11.0f, 12.0f};
  s.modifiers.ctrl = true;
  r.evento(window_event::MouseWheel{window_event::LineDelta{0.0f, -1.0f}});
  // One notch of -1 divides by 1.1: 1 / 1.1 = 0.9090909.
  EXPECT_NEAR(factor, 0.9090909f, 1e-6f);
  // The list holds the zoom message alone, so the same notch did not scroll as well.
  EXPECT_EQ(r.recibidos(), std::vector<std::string>{"zoom 1 10 10"});

  // Over a node that is not zoomable the wheel scrolls.
  r.evento(window_event::RedrawRequested{});
  // Ctrl is still held; only the answer of the hit test changes, so it is the missing zoom node
  // that sends the wheel to the scroll chain.
  r.servicios.scroll.scale_hit_from_cache = [](const ArbolDeHits&, float, float) {
    return std::optional<CadenasDeScroll::Zoom>();
  };
  r.evento(window_event::MouseWheel{window_event::LineDelta{0.0f, -1.0f}});
  EXPECT_EQ(r.recibidos().back(), "scroll 0 1");
}

// An application whose whole window scrolls.
struct AppDesplazable : AppPrueba {
  static View<Msg> view(const Model&) {
    View<Msg> view;
    // Fills the window, so the cursor position used below falls on the scrollable node.
    view.style.size = {dravel_flex::Length::percent(1.0f), dravel_flex::Length::percent(1.0f)};
    view.raro().on_scroll =
        std::make_shared<const std::function<std::optional<Message>(float, float)>>(
            [](float dx, float dy) {
              return Message(Msg{fmt::format("desplazado {} {}", dx, dy)});
            });
    return view;
  }
};

// Unlike the tests above, this one leaves the scroll services as the fixture provides them, so the
// hit test has to find the handler in the view that was drawn.
TEST(RuedaRuntime, TheViewLayersScrollChainReachesTheHandler) {
  prueba::RuntimeFalso<AppDesplazable> f(/*cuadros_reales=*/true);
  f.runtime.resumed(f.loop);
  const WindowId main = f.loop.ventana(0).id();
  // Gives the hit test a position; the wheel event carries none.
  f.runtime.window_event(f.loop, main, window_event::CursorMoved{100.0, 100.0});
  f.runtime.window_event(f.loop, main,
                         window_event::MouseWheel{window_event::PixelDelta{0.0, 40.0}});
  // The wheel came before the first frame, so its travel waits until this redraw has built the
  // tree. The 40 px arrive as -2 lines.
  f.runtime.window_event(f.loop, main, window_event::RedrawRequested{});
  EXPECT_EQ(f.model().recibidos, std::vector<std::string>{"desplazado 0 -2"});
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_ui
