// The runtime's handler against the fake shell: resume and suspension, user events, the
// moment before waiting, dispatch and render invalidation.
#include "runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_prueba.h"
#include "falsos.h"

namespace dravel_ui {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::AppPrueba;
using namespace std::chrono_literals;

struct Fixture : prueba::RuntimeFalso<AppPrueba> {
  Fixture() {
    // The hooks are static members of AppPrueba, so every test in the process shares them.
    // Starting from null keeps an earlier test's hook from running here.
    AppPrueba::al_iniciar = nullptr;
    AppPrueba::al_actualizar = nullptr;
  }
  // Tests set hooks that capture their own fixture by reference. This destructor runs before the
  // base's, so the hooks are gone by the time the fake runtime is torn down and cannot reach a
  // dead fixture.
  ~Fixture() {
    AppPrueba::al_iniciar = nullptr;
    AppPrueba::al_actualizar = nullptr;
  }
  // Wraps the text twice: first in the application's own Msg, then in the type-erased Message that
  // `despachar` takes.
  Message msg(std::string texto) { return Message(AppPrueba::Msg{std::move(texto)}); }
  // The main window has index 0 because `resumed` makes it before a test can open a secondary one;
  // the first secondary window then gets index 1.
  prueba::VentanaFalsa& main() { return loop.ventana(0); }
};

TEST(Resume, BuildsTheStateInOrderAndCallsInitOnce) {
  Fixture f;
  // `inits` counts for the whole process and is not reset, so the tests compare against the value
  // read here and not against 1.
  const int antes = AppPrueba::inits;
  AppPrueba::al_iniciar = [&](const Handle<AppPrueba::Msg>&) {
    // Putting the redraw count into the logged step lets the list below check it too: "init tras 1
    // redraw" means that exactly one redraw had been asked for when `init` ran.
    f.falsos.registro.anotar("init tras " + std::to_string(f.main().redraws) + " redraw");
  };
  f.runtime.resumed(f.loop);

  // The typesetter is made on a thread of its own while the device's steps run here: it
  // comes once, after the window is shown and before `init`, at any place among them.
  const auto en_orden = [](std::vector<std::string> pasos) {
    const auto tipografo = std::find(pasos.begin(), pasos.end(), "tipografo");
    const auto visible = std::find(pasos.begin(), pasos.end(), "ventana visible");
    // If "ventana visible" were missing, `visible` would be the end iterator and the comparison
    // would fail too. The last condition demands a step after the typesetter, and it is reached
    // only when the typesetter was found, so the iterator is never moved past the end.
    EXPECT_TRUE(tipografo != pasos.end() && visible < tipografo && tipografo + 1 < pasos.end())
        << testing::PrintToString(pasos);
    // `pasos` was taken by value, so the erase leaves the real log whole and the same check can
    // run again after the second resume.
    if (tipografo != pasos.end()) pasos.erase(tipografo);
    return pasos;
  };
  const std::vector<std::string> esperado{"gpu pedida",
                                          "ventana creada oculta",
                                          "adaptador",
                                          "ventana visible",
                                          "hal",
                                          "surface",
                                          "renderer",
                                          "pases",
                                          "init tras 1 redraw"};
  EXPECT_EQ(en_orden(f.falsos.registro.pasos), esperado);
  EXPECT_FALSE(f.falsos.adaptador_vio_ventana_visible);
  EXPECT_EQ(f.main().attributes().title, "prueba · la ventana");
  EXPECT_EQ(f.main().inner_size(), (PhysicalSize{1040, 680}));
  EXPECT_FALSE(f.main().attributes().transparent);
  ASSERT_TRUE(f.runtime.state);
  EXPECT_TRUE(f.runtime.state->cuadro->layout_main && f.runtime.state->cuadro->layout_overlay);
  EXPECT_EQ(AppPrueba::inits, antes + 1);

  // A second resume while the state exists changes nothing.
  f.runtime.resumed(f.loop);
  // Neither a window nor an `init` is added, and since the whole log is compared once more, a
  // second resume may not add any other step either.
  EXPECT_EQ(f.loop.creadas(), 1u);
  EXPECT_EQ(AppPrueba::inits, antes + 1);
  EXPECT_EQ(en_orden(f.falsos.registro.pasos), esperado);
}

TEST(Resume, AStackWhoseDeviceIsMadeOnAThreadIsLeftForTheFirstFrameToFinish) {
  Fixture f;
  f.falsos.hal_en_un_hilo = true;
  f.runtime.resumed(f.loop);
  // Here the order is exact. The device's work is started before the window is created, and the
  // list ends with the typesetter: no surface, renderer or pases step has run when `resumed`
  // returns.
  const std::vector<std::string> esperado{"gpu pedida", "hal empezado",    "ventana creada oculta",
                                          "adaptador",  "ventana visible", "tipografo"};
  EXPECT_EQ(f.falsos.registro.pasos, esperado);
  ASSERT_TRUE(f.runtime.state);
  EXPECT_TRUE(f.runtime.state->gpu_pendiente);
  // This one redraw request brings the frame in which the pending GPU work is finished.
  EXPECT_EQ(f.main().redraws, 1);
}

TEST(Resume, SuspensionParksTheModelAndResetsInput) {
  Fixture f;
  f.runtime.resumed(f.loop);
  // `init` gives each model a new, higher number, so finding the same number after the second
  // resume proves that the model was kept and not built again.
  const int generacion = f.model().generacion;
  f.runtime.despachar(f.msg("antes"));
  f.runtime.user_event(f.loop, user_event::OpenWindow{"otra", 5, 320, 200});
  ASSERT_EQ(f.runtime.secondaries.size(), 1u);
  const WindowId main = f.main().id(), secundaria = f.loop.ventana(1).id();
  // This reference points into `runtime.state`, which suspension destroys. It is only good for the
  // setup below; later checks go through `f.runtime.state` again.
  RuntimeState& s = *f.runtime.state;
  s.focus = 9;
  s.system_repeat_seen = true;
  s.key_repeat = KeyRepeat{{dravel_entrada::Character{"a"}, "a"}, f.falsos.ahora, false};
  // The touch is kept in the runtime and not in the state, so dropping the state does not clear
  // it: suspension has to reset it separately.
  f.runtime.active_touch = 3;

  f.runtime.suspended(f.loop);
  EXPECT_FALSE(f.runtime.state);
  // Between suspension and the next resume the model lives in `parked_model`; resuming moves it
  // back into the new state and leaves the parked place empty.
  EXPECT_TRUE(f.runtime.parked_model);
  EXPECT_TRUE(f.runtime.secondaries.empty());
  EXPECT_FALSE(f.loop.abierta(main));
  EXPECT_FALSE(f.loop.abierta(secundaria));
  EXPECT_FALSE(f.runtime.active_touch);

  f.runtime.resumed(f.loop);
  ASSERT_TRUE(f.runtime.state);
  EXPECT_EQ(f.model().generacion, generacion) << "init ran again";
  EXPECT_EQ(f.model().recibidos, std::vector<std::string>{"antes"});
  EXPECT_FALSE(f.runtime.parked_model);
  EXPECT_FALSE(f.runtime.state->focus);
  EXPECT_FALSE(f.runtime.state->key_repeat);
  EXPECT_FALSE(f.runtime.state->system_repeat_seen);
  EXPECT_TRUE(f.runtime.secondaries.empty());
  // Three windows were made in all: the first main window, the secondary one and the new main
  // window. The secondary window is not reopened by the resume.
  EXPECT_EQ(f.loop.creadas(), 3u);
}

TEST(Resume, MessageBeforeTheFirstResumeIsDropped) {
  Fixture f;
  Handle<AppPrueba::Msg>(*f.runtime.handle).spawn([] { return AppPrueba::Msg{"temprano"}; });
  // The message may come from another thread, so the test waits for the loop to be woken before
  // pumping it. The 1 returned by `bombear` shows that the message was delivered, so the empty log
  // at the end means it was dropped and is not still on its way.
  ASSERT_TRUE(f.loop.despertador->esperar(1));
  EXPECT_EQ(f.loop.bombear(f.runtime), 1);
  f.runtime.resumed(f.loop);
  EXPECT_TRUE(f.model().recibidos.empty());
}

TEST(Resume, UnmetExpectationsAreFatal) {
  // One way to make `resumed` fail: `preparar` sets it up, and `mensaje` is a pattern that must
  // match what the dying process writes to stderr.
  struct Case {
    const char* nombre;
    std::function<void(Fixture&)> preparar;
    const char* mensaje;
  };
  const Case cases[] = {
      {"window", [](Fixture& f) { f.loop.fallo_de_ventana = "sin servidor"; },
       "create window: sin servidor"},
      {"discard", [](Fixture& f) { f.runtime.handle = AnyHandle::discard(); },
       "resumed sin event loop real"},
      {"callback",
       [](Fixture& f) {
         // A callback handle can deliver messages, unlike the discarding one, but it is not tied
         // to an event loop either, so the runtime refuses it with a message of its own.
         f.runtime.handle = AnyHandle::callback(
             std::make_shared<const std::function<void(Message)>>([](Message) {}));
       },
       "el runtime nunca corre con un handle lifteado"},
      {"hal", [](Fixture& f) { f.falsos.fallo_hal = "no GPU adapter available"; },
       "hal: no GPU adapter available"},
      {"surface", [](Fixture& f) { f.falsos.fallo_surface = "surface lost"; },
       "surface: surface lost"},
      {"renderer", [](Fixture& f) { f.falsos.fallo_renderer = "sin memoria"; },
       "renderer: sin memoria"},
  };
  // The runtime starts threads, and a plain fork copies only the calling one. The "threadsafe"
  // style runs the test binary anew for each death check, which avoids locks left held by threads
  // that do not exist in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          Fixture f;
          c.preparar(f);
          f.runtime.resumed(f.loop);
        },
        c.mensaje)
        << c.nombre;
  }
}

// A window destroyed from outside while its surface is made: the surface that cannot be
// made is the window's close, not a failure. The loop is asked to end and nothing more is
// built; a surface that fails for a window still there stays fatal (above).
TEST(Resume, ASurfaceThatCannotBeMadeForAWindowGoneEndsTheLoopAsAClose) {
  Fixture f;
  f.falsos.ventana_destruida_en_surface = true;
  const int antes = AppPrueba::inits;
  f.runtime.resumed(f.loop);
  EXPECT_TRUE(f.loop.salida_pedida);
  EXPECT_FALSE(f.runtime.state);
  EXPECT_EQ(AppPrueba::inits, antes);
  // In a normal resume the renderer comes right after the surface, so its absence from the log
  // shows that building stopped there.
  EXPECT_EQ(std::count(f.falsos.registro.pasos.begin(), f.falsos.registro.pasos.end(), "renderer"),
            0);
}

TEST(UserEvents, OpenAndCloseSecondaryWindows) {
  Fixture f;
  // Without a state the request is dropped.
  f.runtime.user_event(f.loop, user_event::OpenWindow{"antes", 7, 100, 100});
  EXPECT_EQ(f.loop.creadas(), 0u);

  f.runtime.resumed(f.loop);
  f.runtime.user_event(f.loop, user_event::OpenWindow{"uno", 7, 300, 200});
  // Same key as "uno" but another title and size. The key alone identifies a window: no second one
  // is made, and the open one keeps its title and its 300 × 200.
  f.runtime.user_event(f.loop, user_event::OpenWindow{"dos", 7, 500, 400});
  ASSERT_EQ(f.runtime.secondaries.size(), 1u);
  prueba::VentanaFalsa& uno = f.loop.ventana(1);
  EXPECT_EQ(f.loop.creadas(), 2u);
  EXPECT_EQ(uno.attributes().title, "uno");
  EXPECT_EQ(uno.inner_size(), (PhysicalSize{300, 200}));
  EXPECT_EQ(uno.enfocada, 1) << "the second request brings the open window forward";
  EXPECT_EQ(uno.redraws, 1);

  // A window or a surface that cannot be made leaves everything as it was.
  f.loop.fallo_de_ventana = "sin recursos";
  f.runtime.user_event(f.loop, user_event::OpenWindow{"tres", 8, 10, 10});
  f.falsos.fallo_surface_secundaria = "surface lost";
  f.runtime.user_event(f.loop, user_event::OpenWindow{"cuatro", 9, 10, 10});
  EXPECT_EQ(f.runtime.secondaries.size(), 1u);
  // The three are the main window, "uno" and "cuatro". "tres" failed before a window existed;
  // "cuatro" got its window, which was closed again when its surface failed.
  EXPECT_EQ(f.loop.creadas(), 3u);
  EXPECT_FALSE(f.loop.abierta(f.loop.id_de(2))) << "the window without a surface stays open";

  // No window has key 99, so the request does nothing.
  f.runtime.user_event(f.loop, user_event::CloseWindow{99});
  EXPECT_EQ(f.runtime.secondaries.size(), 1u);
  // The id is copied before the close, so the last check need not read it through a reference to a
  // closed window.
  const WindowId id = uno.id();
  f.runtime.user_event(f.loop, user_event::CloseWindow{7});
  EXPECT_TRUE(f.runtime.secondaries.empty());
  EXPECT_FALSE(f.loop.abierta(id));
}

TEST(UserEvents, PickFileIsAnsweredAtOnceWithNoPath) {
  Fixture f;
  auto [respuesta, estado] = RespuestaRuta::crear();
  // There was no resume, so this also shows that the request is answered without a state, unlike
  // the window requests, which are dropped.
  f.runtime.user_event(f.loop, user_event::PickFile{respuesta});
  EXPECT_TRUE(estado->respondida);
  EXPECT_EQ(RespuestaRuta::esperar(*estado), std::nullopt);
}

TEST(UserEvents, WindowCommandsExitAndAccessibility) {
  Fixture f;
  f.runtime.user_event(f.loop, user_event::SetMinimized{true});  // no state: nothing
  f.runtime.resumed(f.loop);
  f.runtime.user_event(f.loop, user_event::SetMinimized{true});
  f.runtime.user_event(f.loop, user_event::SetFullscreen{true});
  EXPECT_TRUE(f.main().minimizada);
  EXPECT_TRUE(f.main().pantalla_completa);

  const int redraws = f.main().redraws;
  f.runtime.user_event(f.loop, user_event::Accessibility{a11y::InitialTreeRequested{}});
  EXPECT_EQ(f.main().redraws, redraws + 1) << "without a render cache the frame publishes it";

  // A focus action moves the focus to the node's key and invalidates the render.
  RenderCache cache;
  cache.mounted.nodes.resize(2);
  // The action below names node 1, an index into `mounted.nodes`. Its `focus_key` of 42 is what
  // ends up in `state->focus`, not the index.
  cache.mounted.nodes[1].focus_key = 42;
  f.runtime.state->render_cache = std::move(cache);
  f.runtime.user_event(f.loop, user_event::Accessibility{a11y::InitialTreeRequested{}});
  EXPECT_EQ(f.falsos.registro.pasos.back(), "arbol publicado");
  f.runtime.user_event(f.loop,
                       user_event::Accessibility{a11y::ActionRequested{AccionAccesible::Focus, 1}});
  EXPECT_EQ(f.runtime.state->focus, 42u);
  EXPECT_FALSE(f.runtime.state->render_cache);
  // Two redraws since the count was taken: one for the tree request without a cache and one for
  // the focus action. The tree request with a cache published at once and asked for none.
  EXPECT_EQ(f.main().redraws, redraws + 2);

  EXPECT_FALSE(f.loop.salida_pedida);
  f.runtime.user_event(f.loop, user_event::Exit{});
  EXPECT_TRUE(f.loop.salida_pedida);
}

TEST(AboutToWait, WaitsUntilTheEarliestDeadline) {
  struct Case {
    const char* nombre;
    std::function<void(RuntimeState&, Instant)> preparar;
    std::optional<std::chrono::milliseconds> espera;  // none: wait without deadline
  };
  const Case cases[] = {
      {"nothing pending", [](RuntimeState&, Instant) {}, std::nullopt},
      {"long press",
       [](RuntimeState& s, Instant t) {
         s.long_press = LongPress{t + 50ms, Message(AppPrueba::Msg{})};
       },
       50ms},
      {"released click before long press",
       [](RuntimeState& s, Instant t) {
         // Both deadlines are pending, 50 ms and 30 ms away, so the wait must end at the nearer
         // one, 30 ms.
         s.long_press = LongPress{t + 50ms, Message(AppPrueba::Msg{})};
         s.pending_click = PendingClick{Message(AppPrueba::Msg{}), true, t + 30ms};
       },
       30ms},
      {"click not released",
       [](RuntimeState& s, Instant t) {
         // The click has a deadline, but until the button is released it does not count, so the
         // loop waits without one.
         s.pending_click = PendingClick{Message(AppPrueba::Msg{}), false, t + 30ms};
       },
       std::nullopt},
      {"key repeat",
       [](RuntimeState& s, Instant t) {
         s.key_repeat = KeyRepeat{{}, t + 600ms, false};
       },
       600ms},
      {"key repeat after the system's",
       [](RuntimeState& s, Instant t) {
         // Once the system has sent a repeat of its own, the runtime's repeat no longer sets a
         // deadline, even while one is stored.
         s.key_repeat = KeyRepeat{{}, t + 600ms, false};
         s.system_repeat_seen = true;
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.runtime.resumed(f.loop);
    // The clock is the fake's `ahora`, which stays put until a test moves it. Deadlines can thus
    // be compared exactly, and nothing here is due yet.
    c.preparar(*f.runtime.state, f.falsos.ahora);
    f.runtime.about_to_wait(f.loop);
    const ControlFlow esperado =
        c.espera ? ControlFlow::wait_until(f.falsos.ahora + *c.espera) : ControlFlow::wait();
    EXPECT_EQ(f.loop.control, esperado) << c.nombre;
    EXPECT_TRUE(f.model().recibidos.empty()) << c.nombre;
  }
}

TEST(AboutToWait, FiresWhatIsDue) {
  Fixture f;
  f.runtime.resumed(f.loop);
  RuntimeState& s = *f.runtime.state;
  const Instant t = f.falsos.ahora;
  s.long_press = LongPress{t, Message(AppPrueba::Msg{"largo"})};
  // One deadline equals the current time and the other passed 1 ms ago; both count as due. The
  // long press is dispatched before the click, although the click's deadline is earlier.
  s.pending_click = PendingClick{Message(AppPrueba::Msg{"clic"}), true, t - 1ms};
  s.key_repeat = KeyRepeat{{dravel_entrada::Character{"a"}, "a"}, t, false};
  const int redraws = f.main().redraws;

  // The repeat's deadline is seen first: the next turn comes at once, nothing repeats yet.
  f.runtime.about_to_wait(f.loop);
  EXPECT_EQ(f.model().recibidos, (std::vector<std::string>{"largo", "clic"}));
  EXPECT_FALSE(s.long_press);
  EXPECT_FALSE(s.pending_click);
  EXPECT_EQ(f.loop.control, ControlFlow::poll());
  EXPECT_EQ(f.main().redraws, redraws + 2);

  f.falsos.ahora += 1ms;
  f.runtime.about_to_wait(f.loop);
  EXPECT_EQ(f.model().recibidos.back(), "tecla a repetida");
  // The key is dispatched with its repeat flag set, hence "repetida", and the next repeat is due
  // 40 ms after the current time.
  EXPECT_EQ(f.loop.control, ControlFlow::wait_until(f.falsos.ahora + 40ms));

  // A pending repeat without a deadline cannot happen.
  s.key_repeat->deadline.reset();
  EXPECT_DEATH(f.runtime.about_to_wait(f.loop), "held");
}

TEST(Dispatch, UpdatesTheModelAndInvalidatesTheRender) {
  Fixture f;
  f.runtime.despachar(f.msg("sin estado"));  // dropped without a trace
  f.runtime.resumed(f.loop);
  RuntimeState& s = *f.runtime.state;
  RenderCache cache;
  // The cache is given three nodes so that the tree kept after the invalidation can be told from
  // an empty one.
  cache.mounted.nodes.resize(3);
  cache.overlay.emplace();
  cache.drop_target = 1;
  s.render_cache = std::move(cache);
  const int redraws = f.main().redraws;

  f.runtime.despachar(f.msg("uno"));
  f.runtime.despachar(f.msg("dos"));
  EXPECT_EQ(f.model().recibidos, (std::vector<std::string>{"uno", "dos"}));
  EXPECT_FALSE(s.render_cache);
  ASSERT_TRUE(s.cuadro->previous_mount);
  EXPECT_EQ(s.cuadro->previous_mount->nodes.size(), 3u) << "kept for the next frame";
  EXPECT_TRUE(s.cuadro->spare_layout);
  // Each dispatch asks for a redraw, also the second one, which finds no cache left to drop.
  EXPECT_EQ(f.main().redraws, redraws + 2);

  // A second invalidation finds no cache and keeps what the first one kept.
  s.invalidar_render();
  EXPECT_EQ(s.cuadro->previous_mount->nodes.size(), 3u);

  // A message of another type is ignored by the application.
  f.runtime.despachar(Message(17));
  EXPECT_EQ(f.model().recibidos.size(), 2u);

  // A missing state only drops a message, but a state without its model breaks an invariant, and
  // dispatching then ends the process.
  s.model = ModelBox();
  EXPECT_DEATH(f.runtime.despachar(f.msg("tres")), "model");
}

TEST(WindowEvents, CloseKeysAndTouches) {
  Fixture f;
  f.runtime.resumed(f.loop);
  const WindowId main = f.main().id();
  f.runtime.window_event(f.loop, main,
                         window_event::KeyboardInput{dravel_entrada::Character{"x"}, "x"});
  EXPECT_EQ(f.model().recibidos, std::vector<std::string>{"tecla x"});

  // A system repeat stops the runtime's own for the rest of the run.
  f.runtime.state->key_repeat = KeyRepeat{{}, f.falsos.ahora, false};
  f.runtime.window_event(f.loop, main,
                         window_event::KeyboardInput{dravel_entrada::Character{"x"}, "x",
                                                     dravel_entrada::KeyState::Pressed, true});
  EXPECT_TRUE(f.runtime.state->system_repeat_seen);
  EXPECT_FALSE(f.runtime.state->key_repeat);

  // One touch at a time moves the pointer.
  using window_event::Touch;
  using window_event::TouchPhase;
  f.runtime.window_event(f.loop, main, Touch{1, TouchPhase::Started, 10, 20});
  // Touch 1 is still down, so this one neither takes over nor moves the pointer, which stays at
  // (10, 20). When touch 1 ends at (15, 25), the pointer goes there first and the place for an
  // active touch is freed.
  f.runtime.window_event(f.loop, main, Touch{2, TouchPhase::Started, 90, 90});
  EXPECT_EQ(f.runtime.active_touch, 1u);
  EXPECT_EQ(f.runtime.state->cursor_pos, (std::pair{10.0f, 20.0f}));
  f.runtime.window_event(f.loop, main, Touch{1, TouchPhase::Ended, 15, 25});
  EXPECT_FALSE(f.runtime.active_touch);
  EXPECT_EQ(f.runtime.state->cursor_pos, (std::pair{15.0f, 25.0f}));

  f.runtime.window_event(f.loop, main, window_event::RedrawRequested{});
  EXPECT_EQ(f.falsos.redraws, 1);
  f.runtime.window_event(f.loop, main, window_event::CloseRequested{});
  EXPECT_TRUE(f.loop.salida_pedida);
  // Both functions raise this counter and nothing resets it, so zero also covers the tests that
  // ran earlier in the same process.
  EXPECT_EQ(AppPrueba::dormidas, 0) << "dormir and despertar are never called";
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_ui
