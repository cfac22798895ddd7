// Window and raw surfaces: the format, report and present-mode choices, and the acquire,
// resize and present state machine against a scripted platform surface on lavapipe.
#include "dravel_hal/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "hal_prueba.h"

namespace dravel_hal {
namespace AYLLU_ARCHIVO_PRUEBA {

using F = TextureFormat;
using P = PresentMode;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Checks the format chosen together with the exact line on stderr. Without a request nothing is
// printed, whatever the choice; with one, the line says whether it was granted or degraded.
TEST(SurfaceChoiceTest, SwapchainFormatAndReport) {
  struct Case {
    std::vector<F> offered;
    std::optional<std::string> variable;
    std::optional<F> choice;
    std::string line;
  };
  // The order offered matters only as a last resort: Bgra8Unorm wins over an Rgba8Unorm listed
  // before it, while a list of sRGB formats alone yields its first entry. Values are trimmed and
  // lowered before they are matched, so " HDR " asks for float16. That request, finding no
  // Rgba16Float, takes Rgb10a2Unorm and not the Bgra8Unorm offered first.
  const Case cases[] = {
      // Lavapipe under Xvfb offers these two, in this order.
      {{F::Bgra8UnormSrgb, F::Bgra8Unorm}, std::nullopt, F::Bgra8Unorm, ""},
      {{F::Bgra8UnormSrgb, F::Rgba8UnormSrgb}, std::nullopt, F::Bgra8UnormSrgb, ""},
      {{F::Rgba8Unorm, F::Bgra8Unorm}, std::nullopt, F::Bgra8Unorm, ""},
      {{}, std::nullopt, std::nullopt, ""},
      {{},
       "8",
       std::nullopt,
       "dravel-hal[ventana]: DRAVEL_COLOR=srgb8: la surface no ofrece ningún formato\n"},
      {{F::Bgra8Unorm, F::Rgb10a2Unorm},
       " HDR ",
       F::Rgb10a2Unorm,
       "dravel-hal[ventana]: DRAVEL_COLOR=float16 DEGRADADO a Rgb10a2Unorm: la surface no ofrece "
       "ninguno de [Rgba16Float]; ofrece [Bgra8Unorm, Rgb10a2Unorm]\n"},
      {{F::Rgb10a2Unorm},
       "10bit",
       F::Rgb10a2Unorm,
       "dravel-hal[ventana]: DRAVEL_COLOR=rgb10 concedido: Rgb10a2Unorm\n"},
      {{F::Rgba16Float, F::Bgra8Unorm},
       "f16",
       F::Rgba16Float,
       "dravel-hal[ventana]: DRAVEL_COLOR=float16 concedido: Rgba16Float\n"},
      {{F::Bgra8UnormSrgb},
       "rgb10",
       F::Bgra8UnormSrgb,
       "dravel-hal[ventana]: DRAVEL_COLOR=rgb10 DEGRADADO a Bgra8UnormSrgb: la surface no ofrece "
       "ninguno de [Rgb10a2Unorm]; ofrece [Bgra8UnormSrgb]\n"},
      {{F::Bgra8UnormSrgb, F::Bgra8Unorm},
       "Profundo",
       F::Bgra8Unorm,
       "dravel-hal: DRAVEL_COLOR=«profundo» no reconocido; uso srgb8\n"
       "dravel-hal[ventana]: DRAVEL_COLOR=srgb8 concedido: Bgra8Unorm\n"},
      {{F::Bgra8Unorm}, "  ", F::Bgra8Unorm, ""},  // empty after trimming: nothing asked
  };
  for (const Case& c : cases) {
    prueba::poner_variable("DRAVEL_COLOR", c.variable);
    CaptureStderr();
    EXPECT_EQ(formato_de_swapchain(c.offered, "ventana"), c.choice) << c.variable.value_or("-");
    // Has to run in every round, since GoogleTest allows only one stderr capture at a time.
    EXPECT_EQ(GetCapturedStderr(), c.line) << c.variable.value_or("-");
  }
  // The environment belongs to the process, so a value left here would reach later tests.
  unsetenv("DRAVEL_COLOR");
  // Without a fallback to the first offered format.
  EXPECT_EQ(elegir_formato(std::vector<F>{F::Bgra8UnormSrgb}, ColorTarget::Srgb8), std::nullopt);
  // A deeper request steps down to an 8-bit format that is not sRGB, whereas the Srgb8 request
  // above refuses the sRGB one.
  EXPECT_EQ(elegir_formato(std::vector<F>{F::Rgba8Unorm}, ColorTarget::Float16), F::Rgba8Unorm);
}

// Unlike the colour choice, this one is silent even for a value it does not know or cannot grant.
TEST(SurfaceChoiceTest, PresentMode) {
  struct Case {
    std::vector<P> offered;
    std::optional<std::string> variable;
    P choice;
  };
  // A request that is not offered falls to Mailbox and then to Fifo: "immediate" gives Mailbox
  // from {Fifo, Mailbox} and Fifo from {Fifo}. An unknown word such as "turbo" ends at the same
  // default as no variable.
  const Case cases[] = {
      // Lavapipe under Xvfb.
      {{P::Fifo, P::FifoRelaxed, P::Mailbox, P::Immediate}, std::nullopt, P::Mailbox},
      {{P::Fifo, P::FifoRelaxed, P::Mailbox, P::Immediate}, " NoVsync ", P::Immediate},
      {{P::Fifo, P::FifoRelaxed, P::Mailbox, P::Immediate}, "vsync", P::Fifo},
      {{P::Fifo, P::FifoRelaxed}, "fifo_relaxed", P::FifoRelaxed},
      {{P::Fifo, P::FifoRelaxed}, "FifoRelaxed", P::FifoRelaxed},
      {{P::Fifo, P::Mailbox}, "immediate", P::Mailbox},
      {{P::Fifo}, "immediate", P::Fifo},
      {{P::Fifo, P::Mailbox}, "turbo", P::Mailbox},
      {{P::Fifo}, "", P::Fifo},
  };
  for (const Case& c : cases) {
    prueba::poner_variable("DRAVEL_PRESENT_MODE", c.variable);
    CaptureStderr();
    EXPECT_EQ(choose_present_mode(c.offered), c.choice) << c.variable.value_or("-");
    EXPECT_EQ(GetCapturedStderr(), "");
  }
  unsetenv("DRAVEL_PRESENT_MODE");
}

// Other is the kind that carries its own text, and both forms show it; the kinds made with `of`
// have a fixed wording.
TEST(SurfaceErrorTest, DisplayAndDebugForms) {
  using K = SurfaceError::Kind;
  EXPECT_EQ(display(SurfaceError::of(K::Occluded)),
            "ventana tapada (no es falla: saltear el cuadro)");
  EXPECT_EQ(display(SurfaceError::of(K::DeviceLost)),
            "device lost (full GPU-stack rebuild required)");
  EXPECT_EQ(display(SurfaceError{K::Other, "x"}), "surface error: x");
  EXPECT_EQ(depuracion(SurfaceError::of(K::Timeout)), "Timeout");
  EXPECT_EQ(depuracion(SurfaceError{K::Other, "x"}), "Other(x)");
}

// ---- The state machine --------------------------------------------------------------------

// What the scripted surfaces did, shared by all of a test's surfaces.
struct Guion {
  // Each request takes one answer from the front, so a test scripts a recovery as a sequence, such
  // as Outdated and then Good.
  std::deque<SurfaceStatus> answers;                          // Good when empty
  // A nullopt entry stands for a configuration that succeeds, which lets a script place a failure
  // after it.
  std::deque<std::optional<std::string>> configure_failures;  // success when empty
  int configures = 0;
  int requests = 0;
  int presents = 0;  // of textures of the swapchain in place
  SurfaceConfiguration last;
};

// As a swapchain does, each surface lends this many textures at a time; a texture comes back
// when it is presented, and a request with none left times out.
constexpr size_t kTexturasDeSwapchain = 3;

// Plays the platform's side of a swapchain: it answers from the script, counts the calls, and
// lends real textures made on the device. A configuration has to succeed before a texture can be
// requested, since that is where the device comes from.
class SuperficieFalsa : public PlatformSurface {
 public:
  SuperficieFalsa(Guion& guion, std::vector<F> formats) : guion_(guion), formats_(formats) {}
  // Both alpha modes are offered so that the tests can tell the window surface, which picks
  // Opaque, from the raw one, which picks PreMultiplied.
  SurfaceCapabilities capabilities(const Adapter&) const override {
    return {formats_, {P::Fifo, P::Mailbox}, {AlphaMode::Opaque, AlphaMode::PreMultiplied}};
  }
  std::expected<void, PlataformaError> configure(const Device& device,
                                                 const SurfaceConfiguration& c) override {
    ++guion_.configures;
    // Recorded before the scripted failure is looked at, so after a failed configuration later
    // textures already have the new size. The Resize test relies on this when its 64x32
    // configuration fails and it still acquires a frame.
    guion_.last = c;
    std::optional<std::string> failure;
    if (!guion_.configure_failures.empty()) {
      failure = guion_.configure_failures.front();
      guion_.configure_failures.pop_front();
    }
    // A failure leaves device_ and lent_ as they were: the earlier swapchain stays in place with
    // its textures still lent.
    if (failure)
      return std::unexpected(PlataformaError{PlataformaError::Kind::Configure, *failure});
    device_ = device;
    lent_.clear();  // a new swapchain, which takes the old one's textures back
    return {};
  }
  SurfaceTexture get_current_texture() override {
    // Counted before the answer is chosen, so requests that fail count too; the tests use this to
    // see whether the platform was asked at all.
    ++guion_.requests;
    SurfaceStatus status = SurfaceStatus::Good;
    if (!guion_.answers.empty()) {
      status = guion_.answers.front();
      guion_.answers.pop_front();
    }
    // Suboptimal still comes with a texture; the other statuses return an empty one and lend
    // nothing.
    if (status != SurfaceStatus::Good && status != SurfaceStatus::Suboptimal)
      return {status, {}, 0};
    // This limit makes a leak visible: if textures of dropped frames were lost, the fourth request
    // would time out.
    if (lent_.size() == kTexturasDeSwapchain) return {SurfaceStatus::Timeout, {}, 0};
    TextureDescriptor d;
    d.label = "falsa";
    d.size = {guion_.last.width, guion_.last.height, 1};
    d.format = guion_.last.format;
    d.usage = TextureUsage::RenderAttachment;
    Texture texture = device_->create_texture(d);
    // The state pointer identifies the texture when it comes back, and holding it keeps that
    // address from being reused by another texture meanwhile.
    lent_.push_back(texture.state());
    return {status, std::move(texture), 0};
  }
  // A texture of a swapchain a configuration replaced is not shown.
  void present(const Queue&, SurfaceTexture texture) override {
    const auto it = std::find(lent_.begin(), lent_.end(), texture.texture.state());
    // Returns without counting, so a test that expects a higher number of presents fails when a
    // stale texture is presented.
    if (it == lent_.end()) return;
    lent_.erase(it);
    ++guion_.presents;
  }

 private:
  Guion& guion_;
  std::vector<F> formats_;
  std::optional<Device> device_;
  std::vector<std::shared_ptr<detail::TextureState>> lent_;
};

// Joins a real Hal on lavapipe to scripted surfaces. The tests steer the platform through guion_
// and creation_failure_ and then check what the surface under test made of it. Members are
// destroyed in reverse order, so guion_, to which the scripted surfaces hold a reference, outlives
// the window and the Hal.
class SurfaceMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the Hal, because the driver and the layer apply only to instances made
    // afterwards.
    auto ready = prueba::preparar_lavapipe_con_capa();
    ASSERT_TRUE(ready) << ready.error();
    ventana_ = std::make_shared<prueba::VentanaFalsa>(TamanoFisico{40, 30});
    ventana_->fabrica =
        [this](
            const Instance&) -> std::expected<std::unique_ptr<PlatformSurface>, PlataformaError> {
      // Read at each call, not when the lambda is made, so a test can let the first surface
      // succeed and its re-creation fail.
      if (creation_failure_)
        return std::unexpected(PlataformaError{PlataformaError::Kind::Surface, *creation_failure_});
      return std::make_unique<SuperficieFalsa>(guion_, std::vector<F>{F::Bgra8Unorm});
    };
    auto hal = Hal::new_con_display(ventana_);
    ASSERT_TRUE(hal) << display(hal.error());
    hal_.emplace(std::move(*hal));
  }
  void TearDown() override {
    // SetUp may have stopped at an assertion before there was a Hal, and TearDown runs even then.
    if (hal_) hal_->device.wait_idle();
    for (const LayerMessage& message : prueba::tomar_mensajes_de_capa())
      ADD_FAILURE() << "validation layer: " << message.id << ": " << message.text;
  }
  WindowSurface superficie() {
    auto made = WindowSurface::crear(*hal_, ventana_);
    EXPECT_TRUE(made) << display(made.error());
    return std::move(*made);
  }

  Guion guion_;
  std::optional<std::string> creation_failure_;
  std::shared_ptr<prueba::VentanaFalsa> ventana_;
  std::optional<Hal> hal_;
};

TEST_F(SurfaceMachineTest, SetUpConfiguresTheWindowsSize) {
  WindowSurface surface = superficie();
  EXPECT_EQ(guion_.configures, 1);
  const SurfaceConfiguration& c = surface.configuration();
  EXPECT_EQ(c.format, F::Bgra8Unorm);
  EXPECT_EQ(c.width, 40u);
  EXPECT_EQ(c.height, 30u);
  EXPECT_EQ(c.present_mode, P::Mailbox);
  EXPECT_EQ(c.alpha_mode, AlphaMode::Opaque);
  EXPECT_EQ(c.desired_maximum_frame_latency, 2u);
  EXPECT_EQ(c.usage, TextureUsage::RenderAttachment);
  // A failed configuration is a CreateSurface error.
  guion_.configure_failures = {std::string("no cabe")};
  // The one scripted failure is used up here, so the creation further down succeeds again.
  auto failed = WindowSurface::crear(*hal_, ventana_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(display(failed.error()), "create_surface failed: no cabe");
  // A window of width 0 is configured as width 1.
  auto minimised = std::make_shared<prueba::VentanaFalsa>(TamanoFisico{0, 0});
  // The copied function still captures this fixture, so the new window's surfaces follow the same
  // script and add to the same counts.
  minimised->fabrica = ventana_->fabrica;
  auto small = WindowSurface::crear(*hal_, minimised);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->configuration().width, 1u);
  EXPECT_EQ(small->configuration().height, 1u);
}

// Walks through the recovery in acquire: Outdated or Lost leads to a new configuration, a failed
// configuration to a new platform surface, and then to one more request. A second Outdated is not
// tried again but becomes DeviceLost.
TEST_F(SurfaceMachineTest, AcquireAnswers) {
  using K = SurfaceError::Kind;
  struct Case {
    const char* name;
    std::vector<SurfaceStatus> answers;
    std::vector<std::optional<std::string>> configure_failures;  // after set-up
    std::optional<std::string> creation_failure;
    std::optional<SurfaceError> error;  // none: a frame
    // Shows how far the recovery got: 1 when the first answer settles it or no surface could be
    // configured again, 2 when the request was repeated.
    int requests;
    std::string line;
  };
  using S = SurfaceStatus;
  // In "recreated", Lost is request 1, the configuration fails with "roto", the new surface takes
  // its configuration, and request 2 is Good. With "tampoco" scripted as well, the new surface's
  // configuration fails too, so there is no second request.
  const Case cases[] = {
      {"good", {S::Good}, {}, {}, {}, 1, ""},
      {"suboptimal", {S::Suboptimal}, {}, {}, {}, 1, ""},
      {"timeout", {S::Timeout}, {}, {}, SurfaceError::of(K::Timeout), 1, ""},
      {"occluded", {S::Occluded}, {}, {}, SurfaceError::of(K::Occluded), 1, ""},
      {"validation", {S::Validation}, {}, {}, SurfaceError{K::Other, "Validation"}, 1, ""},
      {"outdated, reconfigured", {S::Outdated, S::Good}, {}, {}, {}, 2, ""},
      {"lost, reconfigured, then timeout",
       {S::Lost, S::Timeout},
       {},
       {},
       SurfaceError::of(K::Timeout),
       2,
       ""},
      {"still outdated",
       {S::Outdated, S::Outdated},
       {},
       {},
       SurfaceError::of(K::DeviceLost),
       2,
       ""},
      {"recreated",
       {S::Lost, S::Good},
       {std::string("roto")},
       {},
       {},
       2,
       "dravel-hal: WindowSurface RECREADA tras Lost (reconfigure falló: roto)\n"},
      {"recreation fails",
       {S::Outdated},
       {std::string("roto")},
       std::string("sin ventana"),
       SurfaceError::of(K::DeviceLost),
       1,
       "dravel-hal: reconfigurar tras Outdated falló (roto); recrear también falló "
       "(create_surface: sin ventana) → DeviceLost\n"},
      {"recreated surface cannot be configured",
       {S::Outdated},
       {std::string("roto"), std::string("tampoco")},
       {},
       SurfaceError::of(K::DeviceLost),
       1,
       "dravel-hal: reconfigurar tras Outdated falló (roto); recrear también falló (tampoco) → "
       "DeviceLost\n"},
  };
  for (const Case& c : cases) {
    // Resets the counts and leftover answers of the previous case; the present count checked below
    // has to start from 0.
    guion_ = {};
    creation_failure_.reset();
    WindowSurface surface = superficie();
    // The script is loaded only after set-up, whose own configuration would otherwise use up the
    // first failure.
    guion_.answers.assign(c.answers.begin(), c.answers.end());
    guion_.configure_failures.assign(c.configure_failures.begin(), c.configure_failures.end());
    guion_.requests = 0;
    // Set after the surface exists, so that only its re-creation fails.
    creation_failure_ = c.creation_failure;
    CaptureStderr();
    auto frame = surface.acquire();
    EXPECT_EQ(GetCapturedStderr(), c.line) << c.name;
    EXPECT_EQ(guion_.requests, c.requests) << c.name;
    if (c.error) {
      ASSERT_FALSE(frame) << c.name;
      EXPECT_EQ(frame.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(frame) << c.name;
      EXPECT_EQ(frame->width, 40u);
      EXPECT_EQ(frame->height, 30u);
      surface.present(std::move(*frame), *hal_);
      EXPECT_EQ(guion_.presents, 1) << c.name;
    }
    // After a failed re-creation the surface has no platform surface, and every acquire
    // answers DeviceLost without asking the platform.
    if (c.creation_failure || c.configure_failures.size() == 2) {
      EXPECT_FALSE(surface.has_platform_surface()) << c.name;
      const int asked = guion_.requests;
      EXPECT_EQ(surface.acquire().error(), SurfaceError::of(K::DeviceLost));
      EXPECT_EQ(guion_.requests, asked);
      surface.resize(50, 60);  // does not stop the program
    }
  }
}

// A device lost between acquire and present cannot be reported by present, so the surface
// remembers it and the next acquire answers DeviceLost.
TEST_F(SurfaceMachineTest, ALossSeenAtPresentLatches) {
  WindowSurface surface = superficie();
  auto frame = surface.acquire();
  ASSERT_TRUE(frame);
  // Capturing starts before destroy because the loss may be announced during that call, ahead of
  // the present.
  CaptureStderr();
  hal_->device.destroy();
  surface.present(std::move(*frame), *hal_);
  // The text after "(Destroyed): " is not compared, which is why the lines are searched for
  // instead of matched whole.
  const std::string lines = GetCapturedStderr();
  EXPECT_NE(lines.find("dravel-hal: DEVICE PERDIDO (Destroyed): "), std::string::npos) << lines;
  EXPECT_NE(lines.find("dravel-hal: device perdido — no presento este frame; DeviceLost en el "
                       "próximo acquire\n"),
            std::string::npos)
      << lines;
  EXPECT_EQ(guion_.presents, 0);
  EXPECT_TRUE(surface.device_lost_latch());
  const int asked = guion_.requests;
  // Asked twice to show that the first answer does not clear the latch.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(surface.acquire().error(), SurfaceError::of(SurfaceError::Kind::DeviceLost));
  EXPECT_EQ(guion_.requests, asked);

  // The rebuild: the old platform surface goes first, then a new Hal with a new surface
  // that presents normally.
  surface.soltar_vk_surface();
  auto rebuilt = Hal::recreate_for_window(ventana_);
  ASSERT_TRUE(rebuilt) << display(rebuilt.error());
  auto& [hal, fresh] = *rebuilt;
  // The loss flag belongs to each Hal, so the new one starts without it although the old device
  // stays lost.
  EXPECT_FALSE(hal.device_lost->load());
  auto next = fresh.acquire();
  ASSERT_TRUE(next) << display(next.error());
  fresh.present(std::move(*next), hal);
  // The script is shared by the old and the new surface, so 1 also confirms that the frame of the
  // lost device was never shown.
  EXPECT_EQ(guion_.presents, 1);
  // TearDown waits only for the fixture's own Hal, not for this rebuilt one.
  hal.device.wait_idle();
}

// Frames acquired and dropped without a present, more of them than the swapchain has
// textures: acquiring goes on, and so do presents; a texture given back before the swapchain
// was made again is not handed out after it.
void DropsAndAcquiresGoOn(Surface& surface, const Hal& hal, Guion& guion) {
  // Five drops exceed the three textures a swapchain lends, so without their return the fourth
  // acquire would time out.
  for (int i = 0; i < 5; ++i) {
    auto frame = surface.acquire();
    ASSERT_TRUE(frame) << "drop " << i << ": " << display(frame.error());
  }
  // A frame replaced by another is dropped as well.
  for (int i = 0; i < 5; ++i) {
    // Two frames are held at once here, which leaves one of the three textures free. The
    // assignment drops the frame in first, and the end of the round drops the one moved into it.
    auto first = surface.acquire();
    auto second = surface.acquire();
    ASSERT_TRUE(first && second) << "replace " << i;
    *first = std::move(*second);
  }
  for (int i = 0; i < 4; ++i) {
    auto frame = surface.acquire();
    ASSERT_TRUE(frame) << "present " << i << ": " << display(frame.error());
    surface.present(std::move(*frame), hal);
  }
  // Exactly the four explicit presents: the fourteen frames dropped above must not reach the
  // platform as presents.
  EXPECT_EQ(guion.presents, 4);

  {
    // The inner scope drops this 40-wide frame before the resize, leaving its texture given back
    // but not yet used again.
    auto dropped = surface.acquire();
    ASSERT_TRUE(dropped) << display(dropped.error());
  }
  surface.resize(20, 10);
  auto frame = surface.acquire();
  ASSERT_TRUE(frame) << display(frame.error());
  // A width of 40 would mean that the texture of the replaced swapchain was handed out again.
  EXPECT_EQ(frame->width, 20u);
  surface.present(std::move(*frame), hal);
  EXPECT_EQ(guion.presents, 5) << "a texture of the swapchain in place";
}

TEST_F(SurfaceMachineTest, DroppedFramesGiveTheirTexturesBack) {
  {
    SCOPED_TRACE("window surface");
    WindowSurface surface = superficie();
    DropsAndAcquiresGoOn(surface, *hal_, guion_);
  }
  {
    SCOPED_TRACE("raw surface");
    // The window surface is gone by now; its counts are cleared because the helper expects
    // presents to start at 0.
    guion_ = {};
    auto raw = RawSurface::from_surface(
        *hal_, std::make_unique<SuperficieFalsa>(guion_, std::vector<F>{F::Bgra8Unorm}), {}, 40,
        30);
    ASSERT_TRUE(raw) << display(raw.error());
    DropsAndAcquiresGoOn(*raw, *hal_, guion_);
  }
}

// Follows one surface through a series of sizes, so each step starts from the size and counts the
// one before left behind.
TEST_F(SurfaceMachineTest, Resize) {
  WindowSurface surface = superficie();
  // Drops the configuration made at set-up, so the counts below are those of resize alone.
  guion_.configures = 0;
  surface.resize(40, 30);  // the current size: nothing
  EXPECT_EQ(guion_.configures, 0);
  surface.resize(0, 0);
  EXPECT_EQ(guion_.configures, 1);
  EXPECT_EQ(guion_.last.width, 1u);
  EXPECT_EQ(guion_.last.height, 1u);
  auto frame = surface.acquire();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 1u);
  surface.present(std::move(*frame), *hal_);

  // Intermediate targets that cannot be made keep the old size and targets.
  CaptureStderr();
  surface.resize(20000, 20);
  std::string line = GetCapturedStderr();
  // Only the start and the end of the line are fixed; the reason in the parentheses is the error's
  // own text.
  EXPECT_EQ(line.rfind("dravel-hal: no se pudo crear la textura intermedia 20000x20 (", 0), 0u)
      << line;
  EXPECT_NE(line.find("); me quedo en 1x1\n"), std::string::npos) << line;
  EXPECT_EQ(surface.configuration().width, 1u);
  // Still the single configuration from the 0x0 resize: the targets are made before the platform
  // is touched, so their failure leaves the swapchain as it was.
  EXPECT_EQ(guion_.configures, 1);

  // A configuration that fails is reported; the new size and targets stay.
  guion_.configure_failures = {std::string("sin surface")};
  CaptureStderr();
  surface.resize(64, 32);
  EXPECT_EQ(GetCapturedStderr(),
            "dravel-hal: configure en resize falló (surface perdida?): sin surface\n");
  // Differs from the failed targets above: there the old size stays, here the new one does,
  // although the platform refused it.
  EXPECT_EQ(surface.configuration().width, 64u);
  // The scripted surface still lends textures after the failed configuration, so this frame shows
  // that the intermediate targets are 64x32.
  frame = surface.acquire();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->target_texture.width(), 64u);
  EXPECT_EQ(frame->target_texture.height(), 32u);

  // A frame keeps its targets alive across a resize.
  surface.resize(20, 10);
  EXPECT_EQ(frame->target_texture.width(), 64u);
  // The resize to 20x10 replaced the swapchain this frame came from, so its texture is no longer
  // among those lent.
  surface.present(std::move(*frame), *hal_);

  // Without a platform surface a resize changes the size and nothing else.
  surface.soltar_vk_surface();
  guion_.configures = 0;
  surface.resize(30, 30);
  EXPECT_EQ(guion_.configures, 0);
  EXPECT_EQ(surface.configuration().width, 30u);
}

// Covers where a raw surface differs from a window one: its alpha mode, its re-creation during
// resize and its stricter answer after a recovery.
TEST_F(SurfaceMachineTest, RawSurface) {
  using K = SurfaceError::Kind;
  // Counts calls of fabrica only. The first surface is passed in ready-made, so any count above 0
  // means a re-creation.
  int made = 0;
  RawSurface::Fabrica fabrica =
      [&](const Instance&) -> std::expected<std::unique_ptr<PlatformSurface>, PlataformaError> {
    ++made;
    if (creation_failure_)
      return std::unexpected(PlataformaError{PlataformaError::Kind::Surface, *creation_failure_});
    return std::make_unique<SuperficieFalsa>(guion_, std::vector<F>{F::Bgra8Unorm});
  };
  auto raw = RawSurface::from_surface(
      *hal_, std::make_unique<SuperficieFalsa>(guion_, std::vector<F>{F::Bgra8Unorm}), {}, 0, 0,
      fabrica);
  ASSERT_TRUE(raw) << display(raw.error());
  EXPECT_EQ(raw->configuration().width, 1u);
  EXPECT_EQ(raw->configuration().height, 1u);
  // The window surface takes Opaque from the same two offered modes.
  EXPECT_EQ(raw->configuration().alpha_mode, AlphaMode::PreMultiplied);

  // A failed configuration in resize makes the surface again, and the targets are replaced.
  guion_.configure_failures = {std::string("roto")};
  CaptureStderr();
  raw->resize(16, 8);
  EXPECT_EQ(GetCapturedStderr(),
            "dravel-hal: surface RECREADA en resize (reconfigure falló: roto)\n");
  EXPECT_EQ(made, 1);
  auto frame = raw->acquire();
  ASSERT_TRUE(frame);
  // The size asked for in the resize holds for the re-created surface too.
  EXPECT_EQ(frame->target_texture.width(), 16u);
  raw->present(std::move(*frame), *hal_);
  EXPECT_EQ(guion_.presents, 1);

  // After a recovery, anything but a texture is DeviceLost, a timeout included.
  guion_.answers = {SurfaceStatus::Outdated, SurfaceStatus::Timeout};
  EXPECT_EQ(raw->acquire().error(), SurfaceError::of(K::DeviceLost));
  // Without a recovery before it, the same status stays a Timeout.
  guion_.answers = {SurfaceStatus::Timeout};
  EXPECT_EQ(raw->acquire().error(), SurfaceError::of(K::Timeout));

  // The three settings fail one step each: Lost starts the recovery, the configuration fails, and
  // then fabrica fails. The line on stderr carries both reasons.
  guion_.answers = {SurfaceStatus::Lost};
  guion_.configure_failures = {std::string("roto")};
  creation_failure_ = "vkCreateXlibSurfaceKHR: VkResult -3";
  CaptureStderr();
  EXPECT_EQ(raw->acquire().error(), SurfaceError::of(K::DeviceLost));
  EXPECT_EQ(GetCapturedStderr(),
            "dravel-hal: reconfigurar tras Lost falló (roto); recrear también falló "
            "(vkCreateXlibSurfaceKHR: VkResult -3) → DeviceLost\n");

  // A surface without formats says why.
  auto none = RawSurface::from_surface(
      *hal_, std::make_unique<SuperficieFalsa>(guion_, std::vector<F>{}), {}, 4, 4, fabrica);
  ASSERT_FALSE(none);
  EXPECT_EQ(display(none.error()),
            "create_surface failed: la superficie no expone formatos (adapter Vulkan/Cpu): el "
            "compositor no la soporta por Vulkan WSI");
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_hal
