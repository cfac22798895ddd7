// A frame rendered from a scene into a window on lavapipe under a private Xvfb, with the
// validation layer: what the X server shows equals the CPU raster of the scene within 1 per
// channel, so a flipped frame, swapped channels or colours encoded twice would show.
#include <dravel_scene_cairo/renderer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "dravel_raster/renderer.h"
#include "hal_prueba.h"
#include "xventana.h"
#include "xvfb.h"

namespace dravel_raster {
namespace AYLLU_ARCHIVO_PRUEBA {

using namespace dravel_scene;

Scene escena(double width, double height) {
  Scene scene;
  scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(240, 236, 228), std::nullopt,
             Rect{0, 0, width, height});
  // Different in every channel and every corner.
  scene.fill(Fill::NonZero, Affine::identity(), Color::rgb8(200, 30, 60), std::nullopt,
             Rect{0, 0, width / 3, height / 4});
  scene.fill(Fill::NonZero, Affine::identity(),
             Gradient::linear({0, 0}, {width, 0})
                 .with_stops({{0, Color::rgb8(10, 80, 200)}, {1, Color::rgb8(250, 200, 20)}}),
             std::nullopt, RoundedRect::from_rect(Rect{8, height / 2, width - 8, height - 6}, 9));
  scene.stroke(Stroke{3.0}, Affine::identity(), Color::rgba(0, 0.6f, 0.2f, 0.7f), std::nullopt,
               Ellipse{Point{width * 0.7, height * 0.3}, width * 0.15, height * 0.2});
  return scene;
}

int diferencia(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

// A window of 120 × 90 on a private X server, drawn with the validation layer on.
class VentanaTest : public testing::Test {
 protected:
  void SetUp() override {
    auto ready = dravel_hal::prueba::preparar_lavapipe_con_capa();
    ASSERT_TRUE(ready) << ready.error();
    auto server = dravel_hal::prueba::Xvfb::iniciar();
    ASSERT_TRUE(server) << server.error();
    server_ = std::move(*server);
    auto window = dravel_hal::prueba::XVentana::abrir(120, 90);
    ASSERT_TRUE(window) << window.error();
    window_ = *window;
  }
  void TearDown() override {
    for (const auto& message : dravel_hal::prueba::tomar_mensajes_de_capa())
      ADD_FAILURE() << "validation layer: " << message.id << ": " << message.text;
  }
  // How far the window's pixels are from `expected`, once they are within 1 or after 2 s.
  int mostrado(const std::vector<std::uint8_t>& expected) const {
    std::vector<std::uint8_t> seen;
    for (int attempt = 0; attempt < 100; ++attempt) {
      seen = window_->leer_pixeles();
      if (diferencia(seen, expected) <= 1) break;
      usleep(20'000);
    }
    return diferencia(seen, expected);
  }

  std::unique_ptr<dravel_hal::prueba::Xvfb> server_;
  std::shared_ptr<dravel_hal::prueba::XVentana> window_;
};

TEST_F(VentanaTest, ThePresentedFrameIsTheCpuRaster) {
  auto hal = dravel_hal::Hal::new_con_display(window_);
  ASSERT_TRUE(hal) << dravel_hal::display(hal.error());
  auto surface = dravel_hal::WindowSurface::crear(*hal, window_);
  ASSERT_TRUE(surface) << dravel_hal::display(surface.error());
  auto renderer = Renderer::crear(*hal);
  ASSERT_TRUE(renderer);
  dravel_scene_cairo::Renderer cpu({1});
  const Color base = Color::rgba(0, 0, 0, 1);

  // Configured at one size, resized to another: the frame follows the window.
  window_->redimensionar(160, 100);
  surface->resize(160, 100);
  for (int frame_number = 0; frame_number < 2; ++frame_number) {
    const Scene scene = escena(160, 100);
    auto frame = surface->acquire();
    ASSERT_TRUE(frame) << dravel_hal::display(frame.error());
    ASSERT_EQ(frame->width, 160u);
    ASSERT_EQ(frame->height, 100u);
    ASSERT_TRUE(renderer->render(*hal, scene, *frame, base));
    surface->present(std::move(*frame), *hal);
    hal->device.wait_idle();
    // Opaque pixels: premultiplied and straight alike.
    EXPECT_LE(mostrado(*cpu.render(scene, {base, 160, 100})), 1) << "frame " << frame_number;
  }
  // The second frame showed the same scene: neither rasterised nor uploaded again.
  EXPECT_EQ(renderer->rasterizados(), 1u);
  EXPECT_EQ(renderer->subidas(), 1u);
}

// A scene rasterised before the device existed is shown by its first frame, written straight
// into the swapchain texture, without a second raster; the next render gives the drawing
// target the same pixels, so a next frame of that scene is blitted from it. Pixels drawn
// ahead of another scene are forgotten.
TEST_F(VentanaTest, AScenePaintedAheadOfTheDeviceIsShownWithoutASecondRaster) {
  Renderer renderer = Renderer::sin_device();
  const Scene scene = escena(120, 90);
  const Color base = Color::rgba(0, 0, 0, 1);
  ASSERT_TRUE(renderer.adelantar(scene, 120, 90, base));
  EXPECT_EQ(renderer.rasterizados(), 1u);

  auto hal = dravel_hal::Hal::new_con_display(window_);
  ASSERT_TRUE(hal) << dravel_hal::display(hal.error());
  auto surface = dravel_hal::WindowSurface::crear(*hal, window_);
  ASSERT_TRUE(surface) << dravel_hal::display(surface.error());
  dravel_scene_cairo::Renderer cpu({1});
  const std::vector<std::uint8_t> expected = *cpu.render(scene, {base, 120, 90});
  for (int frame_number = 0; frame_number < 2; ++frame_number) {
    auto frame = surface->acquire();
    ASSERT_TRUE(frame) << dravel_hal::display(frame.error());
    ASSERT_TRUE(renderer.render(*hal, scene, *frame, base));
    EXPECT_EQ(frame->escrito, frame_number == 0) << "frame " << frame_number;
    surface->present(std::move(*frame), *hal);
    hal->device.wait_idle();
    EXPECT_LE(mostrado(expected), 1) << "frame " << frame_number;
  }
  EXPECT_EQ(renderer.rasterizados(), 1u);
  EXPECT_EQ(renderer.subidas(), 1u);

  // Drawn ahead over another base: that frame is not the one rendered, which rasterises.
  ASSERT_TRUE(renderer.adelantar(scene, 120, 90, Color::rgba(1, 1, 1, 1)));
  window_->redimensionar(100, 80);
  surface->resize(100, 80);
  auto frame = surface->acquire();
  ASSERT_TRUE(frame);
  ASSERT_TRUE(renderer.render(*hal, escena(100, 80), *frame, base));
  EXPECT_EQ(renderer.rasterizados(), 3u);
  surface->present(std::move(*frame), *hal);
  hal->device.wait_idle();
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_raster
