// Window surfaces on lavapipe under a private Xvfb, with the validation layer: what the
// surface offers, configuration, resize and present, with the window's pixels read back from
// the X server; and the simulated device loss, in a child process since it is read once.
#include <base/try.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dravel_hal/surface.h"
#include "hal_prueba.h"
#include "xventana.h"
#include "xvfb.h"

extern char** environ;

namespace dravel_hal {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::XVentana;
using F = TextureFormat;

// A window whose surfaces offer only the sRGB formats of the real one.
class VentanaSoloSrgb : public Ventana {
 public:
  explicit VentanaSoloSrgb(std::shared_ptr<XVentana> inner) : inner_(std::move(inner)) {}
  TamanoFisico tamano_interior() const override { return inner_->tamano_interior(); }
  XlibHandles xlib() const override { return inner_->xlib(); }
  std::expected<std::unique_ptr<PlatformSurface>, PlataformaError> crear_superficie(
      const Instance& instance) const override {
    return std::make_unique<Filtro>(TRY(crear_superficie_xlib(instance, xlib())));
  }

 private:
  class Filtro : public PlatformSurface {
   public:
    explicit Filtro(std::unique_ptr<PlatformSurface> inner) : inner_(std::move(inner)) {}
    SurfaceCapabilities capabilities(const Adapter& adapter) const override {
      SurfaceCapabilities caps = inner_->capabilities(adapter);
      std::erase_if(caps.formats,
                    [](F f) { return f != F::Bgra8UnormSrgb && f != F::Rgba8UnormSrgb; });
      return caps;
    }
    std::expected<void, PlataformaError> configure(const Device& d,
                                                   const SurfaceConfiguration& c) override {
      return inner_->configure(d, c);
    }
    SurfaceTexture get_current_texture() override { return inner_->get_current_texture(); }
    void present(const Queue& q, SurfaceTexture t) override { inner_->present(q, std::move(t)); }
    uint64_t vk_surface() const override { return inner_->vk_surface(); }

   private:
    std::unique_ptr<PlatformSurface> inner_;
  };
  std::shared_ptr<XVentana> inner_;
};

// RGBA texels that tell rows, columns and channels apart.
std::vector<uint8_t> patron(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      out.insert(out.end(), {uint8_t(x * 255 / width), uint8_t(y * 255 / height),
                             uint8_t((x * 7 + y * 13) % 256), 255});
  return out;
}

class XlibSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ready = prueba::preparar_lavapipe_con_capa();
    ASSERT_TRUE(ready) << ready.error();
    auto server = prueba::Xvfb::iniciar();
    ASSERT_TRUE(server) << server.error();
    server_ = std::move(*server);
  }
  void TearDown() override {
    for (const LayerMessage& message : prueba::tomar_mensajes_de_capa())
      ADD_FAILURE() << "validation layer: " << message.id << ": " << message.text;
  }

  // Writes `texels` into a frame's drawing target, presents it and waits for the server.
  void presentar(WindowSurface& surface, const Hal& hal, const std::vector<uint8_t>& texels) {
    auto frame = surface.acquire();
    ASSERT_TRUE(frame) << display(frame.error());
    presentar_frame(surface, hal, std::move(*frame), texels);
  }
  static void presentar_frame(WindowSurface& surface, const Hal& hal, Frame frame,
                              const std::vector<uint8_t>& texels) {
    hal.queue.write_texture({frame.target_texture, 0, {}}, texels,
                            {0, frame.width * 4, frame.height}, {frame.width, frame.height, 1});
    surface.present(std::move(frame), hal);
    hal.device.wait_idle();
  }

  // The window's pixels once they equal `expected` within `tolerance`, or the last read.
  static std::vector<uint8_t> esperar(const XVentana& window, const std::vector<uint8_t>& expected,
                                      int tolerance) {
    std::vector<uint8_t> seen;
    for (int attempt = 0; attempt < 100; ++attempt) {
      seen = window.leer_pixeles();
      if (seen.size() == expected.size()) {
        bool same = true;
        for (size_t i = 0; i < seen.size() && same; ++i)
          same = std::abs(int(seen[i]) - int(expected[i])) <= tolerance;
        if (same) return seen;
      }
      usleep(20'000);
    }
    return seen;
  }

  // A window of that size with its device and window surface; none, after a failure, when
  // one of them cannot be made.
  struct Montaje {
    std::shared_ptr<XVentana> window;
    Hal hal;
    WindowSurface surface;
  };
  static std::optional<Montaje> montar(uint32_t width, uint32_t height) {
    auto window = XVentana::abrir(width, height);
    if (!window) {
      ADD_FAILURE() << window.error();
      return std::nullopt;
    }
    auto hal = Hal::new_con_display(*window);
    if (!hal) {
      ADD_FAILURE() << display(hal.error());
      return std::nullopt;
    }
    auto surface = WindowSurface::crear(*hal, *window);
    if (!surface) {
      ADD_FAILURE() << display(surface.error());
      return std::nullopt;
    }
    return Montaje{std::move(*window), std::move(*hal), std::move(*surface)};
  }

  static int diferencia(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
  }

  std::unique_ptr<prueba::Xvfb> server_;
};

TEST_F(XlibSurfaceTest, ConfiguresResizesAndPresentsWhatTheServerShows) {
  auto window = XVentana::abrir(64, 48);
  ASSERT_TRUE(window) << window.error();
  auto hal = Hal::new_con_display(*window);
  ASSERT_TRUE(hal) << display(hal.error());
  auto platform = (*window)->crear_superficie(hal->instance);
  ASSERT_TRUE(platform) << display(platform.error());
  const SurfaceCapabilities caps = (*platform)->capabilities(hal->adapter);
  // Lavapipe's offer under Xvfb, which the choice tables start from.
  EXPECT_EQ(caps.formats, (std::vector<F>{F::Bgra8UnormSrgb, F::Bgra8Unorm}));
  EXPECT_EQ(choose_present_mode(caps.present_modes), PresentMode::Mailbox);

  auto surface = WindowSurface::from_surface(*hal, *window, std::move(*platform));
  ASSERT_TRUE(surface) << display(surface.error());
  EXPECT_EQ(surface->configuration().format, F::Bgra8Unorm);
  std::vector<uint8_t> texels = patron(64, 48);
  presentar(*surface, *hal, texels);
  EXPECT_EQ(diferencia(esperar(**window, texels, 0), texels), 0);

  // A frame acquired before a resize is not shown after it: its swapchain is gone.
  auto stale = surface->acquire();
  ASSERT_TRUE(stale);
  (*window)->redimensionar(80, 40);
  surface->resize(80, 40);
  surface->present(std::move(*stale), *hal);
  texels = patron(80, 40);
  presentar(*surface, *hal, texels);
  EXPECT_EQ(diferencia(esperar(**window, texels, 0), texels), 0);
}

// Frames dropped without a present, more than the swapchain has images: the next frame is
// acquired at once and shown.
TEST_F(XlibSurfaceTest, DroppedFramesLeaveTheSwapchainAcquirable) {
  std::optional<Montaje> m = montar(32, 24);
  ASSERT_TRUE(m);
  for (int i = 0; i < 5; ++i) {
    auto frame = m->surface.acquire();
    ASSERT_TRUE(frame) << "drop " << i << ": " << display(frame.error());
  }
  const std::vector<uint8_t> texels = patron(32, 24);
  presentar(m->surface, m->hal, texels);
  EXPECT_EQ(diferencia(esperar(*m->window, texels, 0), texels), 0);
}

// A surface's frames until its blit is drawn may be written straight into the swapchain
// texture: the window shows those texels exactly, channels in place, and the frames after,
// blitted from the drawing target, show theirs. A pass on the drawing target after a
// straight write brings the blit back.
TEST_F(XlibSurfaceTest, AFrameWrittenStraightIntoItsTextureShowsWhatTheBlitShows) {
  std::optional<Montaje> m = montar(40, 30);
  ASSERT_TRUE(m);
  const Hal& hal = m->hal;
  WindowSurface& surface = m->surface;

  const std::vector<uint8_t> primero = patron(40, 30);
  auto frame = surface.acquire();
  ASSERT_TRUE(frame) << display(frame.error());
  EXPECT_TRUE(frame->directo);
  // Texels that do not fill the frame are refused.
  EXPECT_FALSE(escribir_en_textura(hal.queue, *frame, std::span(primero).first(40 * 4)));
  EXPECT_FALSE(frame->escrito);
  ASSERT_TRUE(escribir_en_textura(hal.queue, *frame, primero));
  EXPECT_TRUE(frame->escrito);
  surface.present(std::move(*frame), hal);
  hal.device.wait_idle();
  EXPECT_EQ(diferencia(esperar(*m->window, primero, 0), primero), 0);

  // The blit has been drawn since: the next frames come from the drawing target.
  std::vector<uint8_t> segundo = patron(40, 30);
  for (size_t i = 0; i < segundo.size(); i += 4) std::swap(segundo[i], segundo[i + 1]);
  auto siguiente = surface.acquire();
  ASSERT_TRUE(siguiente);
  EXPECT_FALSE(siguiente->directo);
  presentar_frame(surface, hal, std::move(*siguiente), segundo);
  EXPECT_EQ(diferencia(esperar(*m->window, segundo, 0), segundo), 0);

  // Written straight, then drawn over on its target: the target is what shows.
  auto tercero = surface.acquire();
  ASSERT_TRUE(tercero);
  ASSERT_TRUE(escribir_en_textura(hal.queue, *tercero, primero));
  tercero->escrito = false;
  presentar_frame(surface, hal, std::move(*tercero), segundo);
  EXPECT_EQ(diferencia(esperar(*m->window, segundo, 0), segundo), 0);
}

// On a surface with sRGB formats only, the blitter decodes first: the window shows the
// drawn bytes, not bytes encoded twice.
TEST_F(XlibSurfaceTest, AnSrgbOnlySurfaceShowsTheBytesOnce) {
  auto inner = XVentana::abrir(48, 32);
  ASSERT_TRUE(inner) << inner.error();
  auto window = std::make_shared<VentanaSoloSrgb>(*inner);
  auto hal = Hal::new_con_display(window);
  ASSERT_TRUE(hal) << display(hal.error());
  auto surface = WindowSurface::crear(*hal, window);
  ASSERT_TRUE(surface) << display(surface.error());
  EXPECT_EQ(surface->configuration().format, F::Bgra8UnormSrgb);
  const std::vector<uint8_t> texels = patron(48, 32);
  // Its texture takes no straight write: the frame goes through the blit.
  auto frame = surface->acquire();
  ASSERT_TRUE(frame);
  EXPECT_FALSE(escribir_en_textura(hal->queue, *frame, texels));
  EXPECT_FALSE(frame->escrito);
  presentar_frame(*surface, *hal, std::move(*frame), texels);
  EXPECT_LE(diferencia(esperar(**inner, texels, 1), texels), 1);
}

// Runs this binary's hidden case `name` with DRAVEL_SIMULATE_DEVICE_LOSS set to `value`.
int en_hijo(const std::string& name, const char* value) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.push_back(std::string("DRAVEL_SIMULATE_DEVICE_LOSS=") + value);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=XlibSurfaceTest.DISABLED_" + name;
  std::string self = "/proc/self/exe";
  std::string also = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), also.data(), nullptr};
  pid_t child = -1;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(XlibSurfaceTest, SimulatedDeviceLoss) {
  EXPECT_EQ(en_hijo("EveryAcquireLoses", "1"), 0);
  EXPECT_EQ(en_hijo("EverySecondAcquireLosesAcrossSurfaces", " +2 "), 0);
}

TEST_F(XlibSurfaceTest, DISABLED_EveryAcquireLoses) {
  auto window = XVentana::abrir(32, 32);
  ASSERT_TRUE(window) << window.error();
  auto hal = Hal::new_con_display(*window);
  ASSERT_TRUE(hal) << display(hal.error());
  auto surface = WindowSurface::crear(*hal, *window);
  ASSERT_TRUE(surface) << display(surface.error());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(surface->acquire().error(), SurfaceError::of(SurfaceError::Kind::DeviceLost));
}

TEST_F(XlibSurfaceTest, DISABLED_EverySecondAcquireLosesAcrossSurfaces) {
  auto first = XVentana::abrir(32, 32);
  auto second = XVentana::abrir(16, 16);
  ASSERT_TRUE(first && second);
  auto hal = Hal::new_con_display(*first);
  ASSERT_TRUE(hal) << display(hal.error());
  auto a = WindowSurface::crear(*hal, *first);
  auto b = WindowSurface::crear(*hal, *second);
  ASSERT_TRUE(a && b);
  std::vector<bool> lost;
  for (WindowSurface* s : {&*a, &*b, &*a, &*b}) {
    auto frame = s->acquire();
    lost.push_back(!frame);
    if (frame) s->present(std::move(*frame), *hal);
  }
  EXPECT_EQ(lost, (std::vector<bool>{false, true, false, true}));
  hal->device.wait_idle();
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_hal
