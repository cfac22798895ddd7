// The sample application the process tests run. Its first argument says what it does:
//   x11              the real shell; a job's message and typed keys reach `update`,
//                    which prints them
//   pantalla         the real shell and a screen of labelled rows, until it is ended
//   entrada          the real shell over two focusable buttons, a scrollable panel and a
//                    focusable box without a press; clicks, keys and wheel steps reach
//                    `update`, which prints them, and every view built prints "vista"
//   latido           the real shell drawing frame after frame: each job's message starts
//                    the next job, and `update` prints the first three ("update: latido N");
//                    the first frame's `view` prints "vista: primera"
//   cerrar           the fake shell, whose window is closed at once
//   lento            the fake shell; `update` takes 5 ms for a job's message, then the window
//                    is closed
//   fatal-en-job     a job meets a fatal error
//   terminate-en-job a job lets an exception escape
//   abort-en-job     a job aborts
//   escritura <ruta> a job keeps replacing <ruta> by 4 MiB of 'a', then of 'b', while the
//                    fake shell closes the window after another job's message
#include <archivo/archivo.h>
#include <dravel_ui/run.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "falsos.h"
#include "fatal.h"

namespace {

std::string MODO;
std::string RUTA;
std::atomic<bool> ESCRITO_UNA_VEZ{false};

struct Muestra {
  struct Model {
    int mensajes = 0;
  };
  struct Msg {
    std::string texto;
  };

  static Model init(const dravel_ui::Handle<Msg>& handle) {
    if (MODO == "latido") {
      handle.spawn([] { return Msg{"latido"}; });
    } else if (MODO == "x11" || MODO == "entrada" || MODO == "lento") {
      handle.spawn([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return Msg{"listo"};
      });
    } else if (MODO == "fatal-en-job") {
      handle.spawn([]() -> Msg { dravel_ui::fatal("el job no pudo seguir"); });
    } else if (MODO == "terminate-en-job") {
      handle.spawn([]() -> Msg { throw std::runtime_error("el job lanzó"); });
    } else if (MODO == "abort-en-job") {
      handle.spawn([]() -> Msg {
        std::fputs("el job aborta\n", stderr);
        std::abort();
      });
    } else if (MODO == "escritura") {
      handle.spawn([]() -> Msg {
        const std::string a(4 << 20, 'a'), b(4 << 20, 'b');
        for (uint64_t i = 0;; ++i) {
          const std::string& bytes = i % 2 == 0 ? a : b;
          auto hecho = archivo::reemplazar(
              RUTA, base::ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
              0600);
          if (!hecho) dravel_ui::fatal(archivo::display(hecho.error()));
          ESCRITO_UNA_VEZ = true;
        }
      });
      handle.spawn([] {
        while (!ESCRITO_UNA_VEZ) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::microseconds(std::random_device{}() % 20000));
        return Msg{"cortar"};
      });
    }
    return {};
  }
  static Model update(Model model, Msg message, const dravel_ui::Handle<Msg>& handle) {
    ++model.mensajes;
    if (MODO == "latido") {
      // Every message asks for a full frame; the next one is on its way at once.
      handle.spawn([] { return Msg{"latido"}; });
      if (model.mensajes <= 3) {
        std::printf("update: latido %d\n", model.mensajes);
        std::fflush(stdout);
      }
      return model;
    }
    if (MODO == "lento") std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::printf("update: %s\n", message.texto.c_str());
    std::fflush(stdout);
    return model;
  }
  static dravel_ui::View<Msg> view(const Model&) {
    static bool primera = true;
    if (MODO == "latido" && std::exchange(primera, false)) {
      // The first frame is being built: its device and surface are made after its view.
      std::printf("vista: primera\n");
      std::fflush(stdout);
    }
    if (MODO == "pantalla") {
      // A panel of labelled rows, as a screen of an application has.
      using V = dravel_ui::View<Msg>;
      std::vector<V> filas;
      for (int i = 0; i < 12; ++i) {
        V fila = V().text("Fila " + std::to_string(i) + " · asamblea", 15,
                          dravel_scene::Color::rgb8(214, 222, 232));
        fila.fill = dravel_scene::Color::rgb8(22, 26, 36);
        fila.style.size.height = dravel_flex::Length::px(32);
        filas.push_back(std::move(fila));
      }
      V root = V().children(std::move(filas));
      root.fill = dravel_scene::Color::rgb8(14, 16, 22);
      root.style.flex_direction = dravel_flex::FlexDirection::Column;
      root.style.size = {dravel_flex::Length::percent(1.0f), dravel_flex::Length::percent(1.0f)};
      return root;
    }
    using V = dravel_ui::View<Msg>;
    if (MODO != "entrada") return V();
    // After the updates before it: keys sent once it is printed meet the view those updates
    // made, not the moment between an update and the next frame, when Tab does not move the
    // focus.
    std::printf("vista\n");
    std::fflush(stdout);
    namespace fx = dravel_flex;
    auto en = [](float x, float y, float w, float h, V v) {
      v.style.position = fx::Position::Absolute;
      v.style.inset.left = fx::Length::px(x);
      v.style.inset.top = fx::Length::px(y);
      v.style.size = {fx::Length::px(w), fx::Length::px(h)};
      return v;
    };
    V primero = en(20, 20, 200, 60, V().on_click({"clic"}));
    primero.fill = dravel_scene::Color{0.2f, 0.2f, 0.25f, 1.0f};
    primero.focus_key = 1;
    V segundo = en(20, 120, 200, 60, V().on_click({"segundo"}));
    segundo.fill = dravel_scene::Color{0.2f, 0.2f, 0.25f, 1.0f};
    segundo.focus_key = 2;
    V panel = en(300, 20, 300, 300, V());
    panel.raro().on_scroll = std::make_shared<const dravel_compositor::ScrollHandler::element_type>(
        [](float, float dy) -> std::optional<dravel_compositor::Message> {
          return dravel_compositor::Message(Msg{dy < 0 ? "rueda abajo" : "rueda arriba"});
        });
    V tercero = en(20, 360, 200, 60, V());
    tercero.fill = dravel_scene::Color{0.2f, 0.2f, 0.25f, 1.0f};
    tercero.focus_key = 3;
    std::vector<V> hijos;
    hijos.push_back(std::move(primero));
    hijos.push_back(std::move(segundo));
    hijos.push_back(std::move(panel));
    hijos.push_back(std::move(tercero));
    V root = V().children(std::move(hijos));
    root.style.size = {fx::Length::percent(1.0f), fx::Length::percent(1.0f)};
    root.fill = dravel_scene::Color{1.0f, 1.0f, 1.0f, 1.0f};
    return root;
  }
  // A press that typed text names its key and the text; Enter, which types none, its name.
  static std::optional<Msg> on_key(const Model&, const dravel_ui::KeyEvent& key) {
    if (key.state != dravel_entrada::KeyState::Pressed) return std::nullopt;
    const auto* named = std::get_if<dravel_entrada::Named>(&key.key);
    if (named && named->key == dravel_entrada::NamedKey::Enter && !key.text)
      return Msg{"tecla Enter"};
    if (!key.text) return std::nullopt;
    const auto* caracter = std::get_if<dravel_entrada::Character>(&key.key);
    return Msg{"tecla " + (caracter ? caracter->text : std::string("con nombre")) + " texto " +
               *key.text};
  }
  static std::string_view title() { return "muestra · ventana"; }
  static std::optional<std::vector<uint8_t>> dormir(const Model&) { return std::nullopt; }
  static std::optional<Model> despertar(std::span<const uint8_t>, const dravel_ui::Handle<Msg>&) {
    return std::nullopt;
  }
};

}  // namespace

int main(int argc, char** argv) {
  MODO = argc > 1 ? argv[1] : "x11";
  RUTA = argc > 2 ? argv[2] : "";
  if (MODO == "x11" || MODO == "pantalla" || MODO == "entrada" || MODO == "latido") {
    dravel_ui::run<Muestra>();
    return 0;
  }
  dravel_ui::prueba::Falsos falsos;
  dravel_ui::Servicios servicios = falsos.servicios();
  servicios.crear_event_loop =
      [&falsos]() -> std::expected<std::unique_ptr<dravel_ui::EventLoop>, dravel_ui::ErrorShell> {
    auto loop = std::make_unique<dravel_ui::prueba::LoopFalso>(falsos.registro);
    loop->cerrar_tras = MODO == "cerrar" ? 0 : MODO == "escritura" || MODO == "lento" ? 1 : 1000;
    return loop;
  };
  dravel_ui::run_con<Muestra>(std::move(servicios));
  return 0;
}
