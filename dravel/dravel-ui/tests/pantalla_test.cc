// The runtime on a real window: a private Xvfb, lavapipe with the validation layer, the
// system's GPU stack and frame pipeline, and a sample application. What the X server shows
// equals the CPU raster of the frame's scene, before and after a resize; a simulated device
// loss rebuilds the stack while frames keep coming; a rebuild whose device cannot be made is
// retried frame after frame with its line; a secondary window shows the raster of its own
// scene, on its old device and after a rebuild.
#include <dravel_hal/hal.h>
#include <dravel_scene_cairo/renderer.h>
#include <dravel_shape/selection.h>
#include <dravel_ui/sistema.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app_cuadro.h"
#include "eventloop/input.h"
#include "eventloop/redraw.h"
#include "falsos.h"
#include "gpu.h"
#include "hal_prueba.h"
#include "proceso.h"
#include "runtime.h"
#include "test_fonts.h"
#include "ventana_x.h"
#include "x11_prueba.h"
#include "xventana.h"
#include "xvfb.h"

namespace dravel_ui {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::AppCuadro;
using V = AppCuadro::Vista;
using dravel_flex::Length;

using prueba::LoopX;
using prueba::VentanaX;

V vista(const AppCuadro::Model& model) {
  V root;
  root.style.size = {Length::percent(1.0f), Length::percent(1.0f)};
  root.style.flex_direction = dravel_flex::FlexDirection::Row;
  root.fill = dravel_scene::Color::rgb8(240, 236, 228);
  std::vector<V> hijos;
  for (int i = 0; i < 3; ++i) {
    V v;
    v.style.size = {Length::px(40), Length::percent(0.5f)};
    v.fill = dravel_scene::Color::rgb8(static_cast<uint8_t>(200 - 60 * i), 30,
                                       static_cast<uint8_t>(60 + 60 * i + model.recibidos.size()));
    v.radius = 6;
    hijos.push_back(std::move(v));
  }
  hijos.push_back(V().text("cuadro", 14, dravel_scene::Color::rgb8(10, 20, 30)));
  return std::move(root).children(std::move(hijos));
}

int diferencia(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

struct Pantalla : testing::Test {
  void SetUp() override {
    auto ready = dravel_hal::prueba::preparar_lavapipe_con_capa();
    ASSERT_TRUE(ready) << ready.error();
    auto servidor = dravel_hal::prueba::Xvfb::iniciar();
    ASSERT_TRUE(servidor) << servidor.error();
    xvfb = std::move(*servidor);
    auto x = dravel_hal::prueba::XVentana::abrir(200, 120);
    ASSERT_TRUE(x) << x.error();
    xventana = *x;
    ventana = std::make_shared<VentanaX>(xventana);
    loop = std::make_unique<LoopX>(ventana);
    AppCuadro::vista = &vista;
  }
  void TearDown() override {
    runtime.reset();
    AppCuadro::vista = nullptr;
    for (const auto& message : dravel_hal::prueba::tomar_mensajes_de_capa())
      ADD_FAILURE() << "validation layer: " << message.id << ": " << message.text;
  }

  void arrancar(gpu::FabricaRehacer rehacer = {}) {
    servicios = servicios_minimos();
    servicios.gpu = [rehacer] { return gpu::pila_real(rehacer); };
    servicios.cuadros = std::make_shared<eventloop::redraw::Cuadros>();
    runtime = std::make_unique<Runtime>(app, AnyHandle::proxy(falso.proxy()), servicios);
    runtime->resumed(*loop);
  }
  void redraw() { runtime->window_event(*loop, 1, window_event::RedrawRequested{}); }
  RuntimeState& s() { return *runtime->state; }

  // What the window shows, compared with the CPU raster of the last frame's scene, or of
  // the scene the test expects, once the X server shows it: the present reaches the window's
  // pixels a moment after the frame, and that moment is long on a busy machine. The bound
  // only tells a frame that never comes from a slow one.
  int contra_cpu() { return contra_cpu(*ventana, s().cuadro->scene); }
  int contra_cpu(const dravel_scene::Scene& scene) { return contra_cpu(*ventana, scene); }
  static int contra_cpu(const VentanaX& window, const dravel_scene::Scene& scene) {
    const std::vector<uint8_t> esperado = raster(window, scene);
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int peor = diferencia(window.x()->leer_pixeles(), esperado);
    while (peor > 1 && std::chrono::steady_clock::now() < fin) {
      usleep(20'000);
      peor = diferencia(window.x()->leer_pixeles(), esperado);
    }
    return peor;
  }
  // The same, at once: for a window already known to show its frame.
  int contra_cpu_ya(const dravel_scene::Scene& scene) {
    return diferencia(ventana->x()->leer_pixeles(), raster(*ventana, scene));
  }
  static std::vector<uint8_t> raster(const VentanaX& window, const dravel_scene::Scene& scene) {
    const PhysicalSize size = window.inner_size();
    dravel_scene_cairo::Renderer cpu({1});
    return *cpu.render(scene, {dravel_scene::Color::rgba(0, 0, 0, 1), size.width, size.height});
  }

  std::unique_ptr<dravel_hal::prueba::Xvfb> xvfb;
  std::shared_ptr<dravel_hal::prueba::XVentana> xventana;
  std::shared_ptr<VentanaX> ventana;
  std::unique_ptr<LoopX> loop;
  prueba::Registro registro;
  prueba::LoopFalso falso{registro};
  detail::AppAdapter<AppCuadro> app;
  Servicios servicios;
  std::unique_ptr<Runtime> runtime;
};

TEST_F(Pantalla, TheWindowShowsTheRasterOfItsSceneBeforeAndAfterAResize) {
  arrancar();
  redraw();
  ASSERT_TRUE(s().render_cache);
  EXPECT_EQ(s().cuadro->ultimo_cuadro->width, 200u);
  EXPECT_LE(contra_cpu(), 1);

  xventana->redimensionar(260, 150);
  runtime->window_event(*loop, 1, window_event::Resized{PhysicalSize{260, 150}});
  redraw();
  ASSERT_TRUE(s().cuadro->ultimo_cuadro);
  EXPECT_EQ(s().cuadro->ultimo_cuadro->width, 260u);
  EXPECT_EQ(s().cuadro->ultimo_cuadro->height, 150u);
  // Laid out anew: the boxes are half the new height.
  const auto& cache = *s().render_cache;
  EXPECT_EQ(cache.layout.get(cache.mounted.nodes[1].layout_node)->h, 75.0f);
  EXPECT_LE(contra_cpu(), 1);
}

// A stack that started its device before the window ends its device's thread when it is
// dropped. The device is made whatever the UI thread does with the window's connection
// meanwhile: here it holds Xlib's lock, as the shell does all the while it waits for the
// window manager to map the window it shows, and the device comes all the same; the window's
// surface is made after, on the calling thread, at the window's size.
TEST_F(Pantalla, AStackStartedBeforeItsWindowMakesItsDeviceWhileTheWindowsConnectionIsHeld) {
  auto soltada = std::make_shared<std::promise<void>>();
  std::future<void> hecho = soltada->get_future();
  std::thread([soltada] {
    std::unique_ptr<PilaGpu> pila = gpu::pila_real();
    if (pila->empezar_hal()) pila.reset();
    soltada->set_value();
  }).detach();
  ASSERT_EQ(hecho.wait_for(prueba::kPaciencia), std::future_status::ready)
      << "the stack did not end its device's thread";

  std::unique_ptr<PilaGpu> pila = gpu::pila_real();
  ASSERT_TRUE(pila->empezar_hal());
  prueba::CerrojoX cerrojo(ventana->x11_handles().display);
  std::future<std::expected<void, ErrorGpu>> hal =
      std::async(std::launch::async, [&] { return pila->crear_hal(*ventana); });
  const bool vino = hal.wait_for(prueba::kPaciencia) == std::future_status::ready;
  cerrojo.soltar();
  ASSERT_TRUE(vino) << "the device's making waited for the window's connection";
  ASSERT_TRUE(hal.get());
  ASSERT_TRUE(pila->crear_surface(*ventana));
  ASSERT_TRUE(pila->crear_renderer());
  const auto size = pila->adquirir();
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, ventana->inner_size());
  pila->descartar();
}

// The period of the simulated loss is read once per process: the case runs in a process of
// its own with the variable set, so that the frames of the cases before it do not leave the
// losses off, nor its losses fall on the cases after it.
TEST_F(Pantalla, ASimulatedDeviceLossRebuildsTheStackWhileFramesGoOn) {
  // Bounded only to tell a stuck case from a slow one on a busy machine.
  constexpr std::chrono::seconds kLimite(600);
  const std::string caso = "Pantalla.DISABLED_EveryThirdAcquireLosesTheDevice";
  const prueba::Salida salida =
      prueba::esperar(prueba::lanzar({std::filesystem::read_symlink("/proc/self/exe").string(),
                                      "--gtest_also_run_disabled_tests", "--gtest_filter=" + caso},
                                     {}, {"DRAVEL_SIMULATE_DEVICE_LOSS=3"}),
                      kLimite);
  EXPECT_EQ(salida.codigo, 0) << (salida.codigo == 128 + SIGKILL
                                      ? caso + " did not end within " +
                                            std::to_string(kLimite.count()) + " s\n"
                                      : "")
                              << salida.stdout_ << salida.stderr_;
}

TEST_F(Pantalla, DISABLED_EveryThirdAcquireLosesTheDevice) {
  arrancar();
  testing::internal::CaptureStderr();
  int completos = 0;
  for (int i = 0; i < 8; ++i) {
    runtime->despachar(Message(AppCuadro::Msg{"otro"}));
    redraw();
    completos += s().render_cache ? 1 : 0;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  size_t rehechos = 0;
  for (size_t at = 0;
       (at = err.find("stack GPU reconstruido tras DeviceLost", at)) != std::string::npos; ++at)
    ++rehechos;
  EXPECT_GE(rehechos, 2u) << err;
  EXPECT_GE(completos, 4);
  EXPECT_EQ(s().model.get<AppCuadro::Model>().recibidos.size(), 8u);
  // A frame after the last loss.
  runtime->despachar(Message(AppCuadro::Msg{"otro"}));
  redraw();
  if (!s().render_cache) redraw();
  ASSERT_TRUE(s().render_cache);
  EXPECT_LE(contra_cpu(), 1);
}

TEST_F(Pantalla, AFailingRebuildIsRetriedEveryFrameWithItsLine) {
  auto fallos = std::make_shared<int>(2);
  arrancar([fallos](std::shared_ptr<const dravel_hal::Ventana> window)
               -> std::expected<std::pair<dravel_hal::Hal, dravel_hal::WindowSurface>,
                                dravel_hal::HalError> {
    if ((*fallos)-- > 0) return std::unexpected(dravel_hal::HalError::request_device("simulada"));
    return dravel_hal::Hal::recreate_for_window(window);
  });
  redraw();
  testing::internal::CaptureStderr();
  s().device_lost = true;
  const int pedidos = ventana->redraws;
  redraw();  // the frame, then the first attempt
  EXPECT_TRUE(s().device_lost);
  EXPECT_GT(ventana->redraws, pedidos);
  redraw();  // the old surface answers DeviceLost; the second attempt
  redraw();  // the third succeeds
  EXPECT_FALSE(s().device_lost);
  redraw();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string linea =
      "dravel-ui: rebuild de device tras DeviceLost falló: request_device failed: simulada; "
      "reintento al próximo frame\n";
  const size_t primera = err.find(linea);
  ASSERT_NE(primera, std::string::npos) << err;
  const size_t segunda = err.find(linea, primera + 1);
  ASSERT_NE(segunda, std::string::npos) << err;
  EXPECT_EQ(err.find(linea, segunda + 1), std::string::npos) << err;
  EXPECT_NE(err.find("dravel-ui: stack GPU reconstruido tras DeviceLost "
                     "(device+surface+renderer+compositores+0 secundaria/s).\n",
                     segunda),
            std::string::npos)
      << err;
  ASSERT_TRUE(s().render_cache);
  EXPECT_LE(contra_cpu(), 1);
}

TEST_F(Pantalla, ASecondaryWindowShowsTheRasterOfItsSceneBeforeAndAfterARebuild) {
  arrancar();
  redraw();
  runtime->user_event(*loop, user_event::OpenWindow{"otra", 5, 160, 100});
  ASSERT_EQ(runtime->secondaries.size(), 1u);
  ASSERT_EQ(loop->otras.size(), 1u);
  const VentanaX& otra = *loop->otras[0];
  // Beside the main window, so that neither covers the other.
  const char* display = std::getenv("DISPLAY");
  ASSERT_TRUE(display != nullptr);
  ASSERT_TRUE(prueba::mover(display, otra.x11_handles().window, 240, 0));
  redraw();
  auto secundaria = [&]() -> SecondaryState& { return runtime->secondaries.at(0); };
  secundaria().vista = [] {
    return dravel_compositor::ViewNode(vista(AppCuadro::Model{{"a", "b"}}));
  };
  runtime->window_event(*loop, otra.id(), window_event::RedrawRequested{});
  ASSERT_TRUE(secundaria().render_cache);
  const auto& nodes = secundaria().render_cache->mounted.nodes;
  EXPECT_EQ(secundaria().render_cache->layout.get(nodes[1].layout_node)->h, 50.0f)
      << "laid out at its size";
  EXPECT_EQ(otra.avisos_de_present, 1);
  EXPECT_LE(contra_cpu(otra, secundaria().scene), 1);
  EXPECT_LE(contra_cpu(), 1) << "the main window keeps its own frame";

  // A rebuild gives it a surface on the new device; its next render draws afresh.
  testing::internal::CaptureStderr();
  s().device_lost = true;
  redraw();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("dravel-ui: stack GPU reconstruido tras DeviceLost "
                     "(device+surface+renderer+compositores+1 secundaria/s).\n"),
            std::string::npos)
      << err;
  EXPECT_FALSE(secundaria().render_cache);
  runtime->window_event(*loop, otra.id(), window_event::Resized{PhysicalSize{160, 100}});
  ASSERT_TRUE(secundaria().render_cache);
  EXPECT_LE(contra_cpu(otra, secundaria().scene), 1);
  redraw();
  EXPECT_LE(contra_cpu(), 1);
}

// A selectable text on the sample's background, with its origin away from the window's and
// a box taller than its line; centred, as texts are unless they say otherwise.
V con_texto(const AppCuadro::Model&) {
  V texto = V().text("cuadro", 14, dravel_scene::Color::rgb8(10, 20, 30));
  texto.raro().selectable = 9;
  texto.style.size.height = Length::px(40);
  V root;
  root.style.size = {Length::percent(1.0f), Length::percent(1.0f)};
  root.style.padding.left = Length::px(20);
  root.style.padding.top = Length::px(30);
  root.style.align_items = dravel_flex::AlignItems::FlexStart;
  root.fill = dravel_scene::Color::rgb8(240, 236, 228);
  std::vector<V> hijos;
  hijos.push_back(std::move(texto));
  return std::move(root).children(std::move(hijos));
}

TEST_F(Pantalla, ADraggedSelectionShowsItsHighlightOverTheText) {
  AppCuadro::vista = &con_texto;
  arrancar();
  redraw();
  ASSERT_TRUE(s().render_cache);
  const dravel_scene::Scene sin_seleccion = s().cuadro->scene;
  const auto& cache = *s().render_cache;
  const dravel_layout::Rect caja = *cache.layout.get(cache.mounted.nodes[1].layout_node);
  ASSERT_EQ(caja.x, 20.0f);
  ASSERT_EQ(caja.y, 30.0f);
  ASSERT_EQ(caja.h, 40.0f);

  // Inter's advances from hb-shape, in font units: c 1572, u 1636, a 1588, d 1748, r 1000,
  // o 1680. The frame paints a centred line within the box's width and one pixel more, and
  // centres its line box (from the paragraph layout) in the box's height; "uad" then spans
  // from the end of "c" to the end of "cuad".
  const float px =
      14.0f /
      static_cast<float>(
          dravel_shape::testing::cmap(dravel_shape::EmbeddedFont::InterRegular).units_per_em());
  const dravel_shape::Layout linea = s().typesetter->layout(
      "cuadro", 14, std::nullopt, 0, 1.2f, false, std::nullopt, 400, false, false, 0, 0);
  ASSERT_EQ(linea.lines().size(), 1u);
  const dravel_shape::Line& l = linea.lines()[0];
  const float izquierda =
      20.0f + (caja.w + 1.0f - (1572 + 1636 + 1588 + 1748 + 1000 + 1680) * px) / 2;
  const double arriba = 30.0 + (40.0 - l.height) / 2;
  const float desde = izquierda + 1572 * px;
  const float hasta = izquierda + (1572 + 1636 + 1588 + 1748) * px;
  auto evento = [&](WindowEvent e) {
    runtime->window_event(*loop, 1, std::move(e));
    redraw();
  };
  // Press at the boundary after "c", drag to the one after "d", release; a frame after each.
  const double medio = arriba + l.height / 2;
  evento(window_event::CursorMoved{desde, medio});
  evento(window_event::MouseInput{window_event::Button::Left, true});
  evento(window_event::CursorMoved{(desde + hasta) / 2.0, medio});
  evento(window_event::CursorMoved{hasta, medio});
  evento(window_event::MouseInput{window_event::Button::Left, false});
  ASSERT_TRUE(s().selection);
  EXPECT_EQ(texto_seleccionado(), "uad");

  // The expected scene: the one without a selection and, over it, the line's box from the
  // first to the last selected letter in the highlight's colour (86, 148, 246, 80).
  dravel_scene::Scene esperado = sin_seleccion;
  esperado.fill(dravel_scene::Fill::NonZero, dravel_scene::Affine::identity(),
                dravel_scene::Brush(dravel_scene::Color::rgba(86 / 255.0f, 148 / 255.0f,
                                                              246 / 255.0f, 80 / 255.0f)),
                std::nullopt, dravel_scene::Rect{desde, arriba, hasta, arriba + l.height});
  EXPECT_LE(contra_cpu(esperado), 1);
  EXPECT_GT(contra_cpu_ya(sin_seleccion), 40) << "the highlight shows";

  // A press away from the text takes it off the window.
  evento(window_event::CursorMoved{150.0, 100.0});
  evento(window_event::MouseInput{window_event::Button::Left, true});
  evento(window_event::MouseInput{window_event::Button::Left, false});
  EXPECT_FALSE(s().selection);
  EXPECT_LE(contra_cpu(sin_seleccion), 1);
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_ui
