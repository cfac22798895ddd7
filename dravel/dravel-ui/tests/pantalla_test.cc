// The runtime on a real window: a private Xvfb, lavapipe with the validation layer, the
// system's GPU stack and frame pipeline, and a sample application. What the X server shows
// equals the CPU raster of the frame's scene, before and after a resize; a simulated device
// loss rebuilds the stack while frames keep coming; a rebuild whose device cannot be made is
// retried frame after frame with its line; a secondary window shows the raster of its own
// scene, on its old device and after a rebuild.
#include <dravel_hal/hal.h>
#include <dravel_scene_cairo/renderer.h>
#include <dravel_ui/eventloop/redraw.h>
#include <dravel_ui/gpu.h>
#include <dravel_ui/runtime.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "app_cuadro.h"
#include "falsos.h"
#include "hal_prueba.h"
#include "ventana_x.h"
#include "x11_prueba.h"
#include "xventana.h"
#include "xvfb.h"

namespace dravel_ui {
namespace {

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
    servicios = Servicios::minimos();
    servicios.gpu = [rehacer] { return gpu::pila_real(rehacer); };
    servicios.cuadros = std::make_shared<eventloop::redraw::Cuadros>();
    runtime = std::make_unique<Runtime>(app, AnyHandle::proxy(falso.proxy()), servicios);
    runtime->resumed(*loop);
  }
  void redraw() { runtime->window_event(*loop, 1, window_event::RedrawRequested{}); }
  RuntimeState& s() { return *runtime->state; }

  // What the window shows, compared with the CPU raster of the last frame's scene.
  int contra_cpu() { return contra_cpu(*ventana, s().scene); }
  static int contra_cpu(const VentanaX& window, const dravel_scene::Scene& scene) {
    const PhysicalSize size = window.inner_size();
    dravel_scene_cairo::Renderer cpu({1});
    std::vector<uint8_t> esperado =
        *cpu.render(scene, {dravel_scene::Color::rgba(0, 0, 0, 1), size.width, size.height});
    int peor = 256;
    for (int intento = 0; intento < 100 && peor > 1; ++intento) {
      peor = diferencia(window.x()->leer_pixeles(), esperado);
      if (peor > 1) usleep(20'000);
    }
    return peor;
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
  EXPECT_EQ(s().ultimo_cuadro->width, 200u);
  EXPECT_LE(contra_cpu(), 1);

  xventana->redimensionar(260, 150);
  runtime->window_event(*loop, 1, window_event::Resized{PhysicalSize{260, 150}});
  redraw();
  ASSERT_TRUE(s().ultimo_cuadro);
  EXPECT_EQ(s().ultimo_cuadro->width, 260u);
  EXPECT_EQ(s().ultimo_cuadro->height, 150u);
  // Laid out anew: the boxes are half the new height.
  const auto& cache = *s().render_cache;
  EXPECT_EQ(cache.layout.get(cache.mounted.nodes[1].layout_node)->h, 75.0f);
  EXPECT_LE(contra_cpu(), 1);
}

TEST_F(Pantalla, ASimulatedDeviceLossRebuildsTheStackWhileFramesGoOn) {
  setenv("DRAVEL_SIMULATE_DEVICE_LOSS", "3", 1);
  arrancar();
  testing::internal::CaptureStderr();
  int completos = 0;
  for (int i = 0; i < 8; ++i) {
    runtime->dispatch_model(Message(AppCuadro::Msg{"otro"}));
    redraw();
    completos += s().render_cache ? 1 : 0;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  size_t rehechos = 0;
  for (size_t at = 0; (at = err.find("stack GPU reconstruido tras DeviceLost", at)) != std::string::npos; ++at)
    ++rehechos;
  EXPECT_GE(rehechos, 2u) << err;
  EXPECT_GE(completos, 4);
  EXPECT_EQ(s().model.get<AppCuadro::Model>().recibidos.size(), 8u);
  // A frame after the last loss.
  runtime->dispatch_model(Message(AppCuadro::Msg{"otro"}));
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
  secundaria().vista = [] { return dravel_compositor::ViewNode(vista(AppCuadro::Model{{"a", "b"}})); };
  runtime->window_event(*loop, otra.id(), window_event::RedrawRequested{});
  ASSERT_TRUE(secundaria().mounted);
  const auto& nodes = secundaria().mounted->nodes;
  EXPECT_EQ(secundaria().layout.get(nodes[1].layout_node)->h, 50.0f) << "laid out at its size";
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
  EXPECT_FALSE(secundaria().mounted);
  runtime->window_event(*loop, otra.id(), window_event::Resized{PhysicalSize{160, 100}});
  ASSERT_TRUE(secundaria().mounted);
  EXPECT_LE(contra_cpu(otra, secundaria().scene), 1);
  redraw();
  EXPECT_LE(contra_cpu(), 1);
}

}  // namespace
}  // namespace dravel_ui
