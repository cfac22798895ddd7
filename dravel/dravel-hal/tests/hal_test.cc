// The GPU connection's switches, limits, errors and the simulated device loss, and the two
// creations on lavapipe.
#include "dravel_hal/hal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "hal_prueba.h"

namespace dravel_hal {
namespace AYLLU_ARCHIVO_PRUEBA {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Checks the settings read from the environment, the limits asked of a device and the error texts
// by tables, then creates the real connection on lavapipe under the validation layer. The switch
// tests compare both the returned choice and the exact text on stderr, since a wrong value is
// answered with a line and a default, not a failure. Those variables belong to the whole process
// and the creation path reads the backend one too, so each test that sets one clears it at its
// end. The creation tests share a fixture that turns layer messages into failures.
TEST(HalSwitchTest, BackendOverride) {
  struct Case {
    std::optional<std::string> value;
    std::optional<Backends> choice;
    std::string line;
  };
  // Names match without regard to case or surrounding spaces. An unset variable is silent, but an
  // empty or blank one is reported as not recognised.
  const Case cases[] = {
      {std::nullopt, std::nullopt, ""},
      {" VK ", Backends::Vulkan, "dravel-hal: backend Vulkan pedido por DRAVEL_GPU_BACKEND\n"},
      {"vulkan", Backends::Vulkan, "dravel-hal: backend Vulkan pedido por DRAVEL_GPU_BACKEND\n"},
      {"GLES", Backends::Gl, "dravel-hal: backend Gl pedido por DRAVEL_GPU_BACKEND\n"},
      {"egl", Backends::Gl, "dravel-hal: backend Gl pedido por DRAVEL_GPU_BACKEND\n"},
      {"Primary", Backends::Primary,
       "dravel-hal: backend Vulkan | Metal | Dx12 | BrowserWebGpu pedido por DRAVEL_GPU_BACKEND\n"},
      {"all", Backends::All,
       "dravel-hal: backend Vulkan | Metal | Dx12 | Gl | BrowserWebGpu | Noop pedido por "
       "DRAVEL_GPU_BACKEND\n"},
      // The value as the environment has it: untrimmed and in its own case.
      {"Metal", std::nullopt,
       "dravel-hal: backend «Metal» (DRAVEL_GPU_BACKEND) no reconocido; uso el default "
       "(PRIMARY)\n"},
      {"   ", std::nullopt,
       "dravel-hal: backend «   » (DRAVEL_GPU_BACKEND) no reconocido; uso el default "
       "(PRIMARY)\n"},
      {"", std::nullopt,
       "dravel-hal: backend «» (DRAVEL_GPU_BACKEND) no reconocido; uso el default (PRIMARY)\n"},
      {"\xff", std::nullopt, ""},  // not UTF-8: the default, silently
  };
  for (const Case& c : cases) {
    prueba::poner_variable("DRAVEL_GPU_BACKEND", c.value);
    // gtest allows one stderr capture at a time, so each is opened and read back within one turn,
    // with only the call under test between.
    CaptureStderr();
    EXPECT_EQ(backend_override(), c.choice) << c.value.value_or("(unset)");
    EXPECT_EQ(GetCapturedStderr(), c.line) << c.value.value_or("(unset)");
  }
  unsetenv("DRAVEL_GPU_BACKEND");
}

TEST(HalSwitchTest, PowerPreference) {
  struct Case {
    std::optional<std::string> value;
    PowerPreference choice;
    std::string line;
  };
  // Unlike the backend switch, a blank value here is silent, and the warning quotes the value
  // trimmed and in lower case: \" Medio \" is shown as «medio».
  const Case cases[] = {
      {std::nullopt, PowerPreference::HighPerformance, ""},
      {"", PowerPreference::HighPerformance, ""},
      {"  ", PowerPreference::HighPerformance, ""},
      {"InTeGrAdA", PowerPreference::LowPower, ""},
      {"low", PowerPreference::LowPower, ""},
      {" ahorro", PowerPreference::LowPower, ""},
      {"discreta", PowerPreference::HighPerformance, ""},
      {"ALTO", PowerPreference::HighPerformance, ""},
      {" Medio ", PowerPreference::HighPerformance,
       "dravel-hal: DRAVEL_GPU_POWER=«medio» no reconocido; uso HighPerformance\n"},
  };
  for (const Case& c : cases) {
    prueba::poner_variable("DRAVEL_GPU_POWER", c.value);
    CaptureStderr();
    EXPECT_EQ(power_preference_override(), c.choice) << c.value.value_or("(unset)");
    EXPECT_EQ(GetCapturedStderr(), c.line) << c.value.value_or("(unset)");
  }
  unsetenv("DRAVEL_GPU_POWER");
}

TEST(HalSwitchTest, MemoryHint) {
  struct Case {
    std::optional<std::string> value;
    DeviceType adapter;
    MemoryHints choice;
    std::string line;
  };
  // A recognised word wins over the adapter type: RAM gives MemoryUsage even on a discrete GPU.
  // Without one the adapter decides, so the same unknown word ends as MemoryUsage on a CPU and
  // Performance on a virtual GPU, with the same warning.
  const Case cases[] = {
      {std::nullopt, DeviceType::Cpu, MemoryHints::MemoryUsage, ""},
      {std::nullopt, DeviceType::DiscreteGpu, MemoryHints::Performance, ""},
      {"", DeviceType::Cpu, MemoryHints::MemoryUsage, ""},
      {"RAM", DeviceType::DiscreteGpu, MemoryHints::MemoryUsage, ""},
      {"memoria", DeviceType::IntegratedGpu, MemoryHints::MemoryUsage, ""},
      {" velocidad ", DeviceType::Cpu, MemoryHints::Performance, ""},
      {"perf", DeviceType::Cpu, MemoryHints::Performance, ""},
      {"Poca", DeviceType::Cpu, MemoryHints::MemoryUsage,
       "dravel-hal: DRAVEL_GPU_MEM=«poca» no reconocido; autodetecto\n"},
      {"poca", DeviceType::VirtualGpu, MemoryHints::Performance,
       "dravel-hal: DRAVEL_GPU_MEM=«poca» no reconocido; autodetecto\n"},
  };
  for (const Case& c : cases) {
    prueba::poner_variable("DRAVEL_GPU_MEM", c.value);
    CaptureStderr();
    EXPECT_EQ(resolver_memory_hint(c.adapter), c.choice) << c.value.value_or("(unset)");
    EXPECT_EQ(GetCapturedStderr(), c.line) << c.value.value_or("(unset)");
  }
  unsetenv("DRAVEL_GPU_MEM");
}

TEST(HalSwitchTest, SimulatedLossPeriod) {
  struct Case {
    std::optional<std::string> value;
    std::optional<uint64_t> period;
  };
  // No period means no simulated loss, and zero counts as none. One leading plus is accepted. The
  // largest 64-bit value is kept, and the next one up gives none instead of wrapping round to 0.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"+0", std::nullopt},
      {"1", 1},
      {"+2", 2},
      {" 300 ", 300},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-3", std::nullopt},
      {"2x", std::nullopt},
      {"dos", std::nullopt},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},  // overflow
      {"++2", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> value;
    // The view points into the case's own string, which outlives the call. This function takes the
    // value as an argument, so no environment variable is touched.
    if (c.value) value = *c.value;
    EXPECT_EQ(periodo_de_perdida(value), c.period) << c.value.value_or("(unset)");
  }
}

TEST(HalLimitsTest, TexturesFromTheAdapterTheRestAtWebGpuDefaults) {
  struct Case {
    uint32_t adapter_2d;
    uint32_t asked_2d;
  };
  // The 2D limit goes down to a power of two: 10000 and 12000 both become 8192, 16385 becomes
  // 16384, and exact powers stay as they are.
  const Case cases[] = {{10000, 8192}, {12000, 8192}, {8192, 8192}, {16384, 16384}, {16385, 16384}};
  for (const Case& c : cases) {
    Limits adapter;
    adapter.max_texture_dimension_1d = 16384;
    adapter.max_texture_dimension_2d = c.adapter_2d;
    adapter.max_texture_dimension_3d = 4096;
    adapter.max_bind_groups = 8;
    adapter.max_storage_buffer_binding_size = 1ull << 31;
    Limits asked = limites_para(adapter);
    EXPECT_EQ(asked.max_texture_dimension_2d, c.asked_2d);
    // The 1D and 3D limits follow the adapter. Both values here are powers of two already, so
    // these lines do not tell whether rounding applies to them.
    EXPECT_EQ(asked.max_texture_dimension_1d, 16384u);
    EXPECT_EQ(asked.max_texture_dimension_3d, 4096u);
    // The adapter offers 8 bind groups and 2 GiB of storage binding, yet the request stays at 4
    // and 128 MiB: a larger offer does not raise these limits.
    EXPECT_EQ(asked.max_bind_groups, 4u);
    EXPECT_EQ(asked.max_storage_buffer_binding_size, 134217728u);
    EXPECT_EQ(asked.max_non_sampler_bindings, 1'000'000u);
  }
}

// display gives the sentence meant for reading, depuracion the kind's name with its detail in
// brackets; a kind without detail has no brackets.
TEST(HalErrorTest, DisplayAndDebugForms) {
  EXPECT_EQ(display(HalError::no_adapter()), "no GPU adapter available");
  EXPECT_EQ(display(HalError::request_device("x")), "request_device failed: x");
  EXPECT_EQ(display(HalError::create_surface("y")), "create_surface failed: y");
  EXPECT_EQ(depuracion(HalError::no_adapter()), "NoAdapter");
  EXPECT_EQ(depuracion(HalError::request_device("x")), "RequestDevice(x)");
  EXPECT_EQ(depuracion(HalError::create_surface("y")), "CreateSurface(y)");
}

// Every kind of the platform's errors has a row of its own, and the text it carries (Vulkan's
// or the layer's) comes out as it stands, braces and all.
TEST(PlataformaErrorTest, EveryKindHasItsOwnRowAndCarriesItsTextAsItStands) {
  using K = PlataformaError::Kind;
  // The braces would be replaced or rejected if this text were ever used as a format string
  // instead of as an argument.
  const std::string text = "VkResult {0} en {x}";
  std::set<std::string> forms;
  for (K kind : {K::Device, K::Surface, K::Configure, K::Intermediate}) {
    const PlataformaError error{kind, text};
    EXPECT_EQ(display(error), text);
    // insert reports false for a form already in the set. The text is the same for all four kinds,
    // so only the kind can make the forms differ.
    EXPECT_TRUE(forms.insert(depuracion(error)).second) << depuracion(error);
  }
}

class HalCreationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ready = prueba::preparar_lavapipe_con_capa();
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on without lavapipe
    // and the layer.
    ASSERT_TRUE(ready) << ready.error();
  }
  void TearDown() override {
    // Each message left by the layer fails the test, even when all of the test's own checks
    // passed.
    for (const LayerMessage& message : prueba::tomar_mensajes_de_capa())
      ADD_FAILURE() << "validation layer: " << message.id << ": " << message.text;
  }
  std::shared_ptr<const Ventana> ventana_ =
      std::make_shared<prueba::VentanaFalsa>(TamanoFisico{64, 48});
};

// Lavapipe is a CPU adapter and the only one here: without a forced fallback it is still
// found, and its memory hint is the small one.
TEST_F(HalCreationTest, FindsLavapipeWithoutAForcedFallback) {
  auto hal = Hal::new_con_display(ventana_);
  ASSERT_TRUE(hal) << display(hal.error());
  EXPECT_EQ(hal->adapter.info().device_type, DeviceType::Cpu);
  // The same rounding down as in the limits test, now seen on a real device: the adapter's 2D
  // limit cut to a power of two.
  EXPECT_EQ(hal->device.limits().max_texture_dimension_2d,
            std::bit_floor(hal->adapter.limits().max_texture_dimension_2d));
  EXPECT_FALSE(hal->device_lost->load());
}

TEST_F(HalCreationTest, AnOverrideWithoutAdapterFailsAtOnce) {
  setenv("DRAVEL_GPU_BACKEND", "gl", 1);
  CaptureStderr();
  auto hal = Hal::new_con_display(ventana_);
  // The line has to appear exactly once, so creation may announce the override a single time. With
  // the choice narrowed to Gl, it must not fall back to Vulkan, where lavapipe would be found.
  EXPECT_EQ(GetCapturedStderr(), "dravel-hal: backend Gl pedido por DRAVEL_GPU_BACKEND\n");
  // Cleared before the assertion, because a failing ASSERT returns at once and would leave the
  // override set for the tests that follow.
  unsetenv("DRAVEL_GPU_BACKEND");
  ASSERT_FALSE(hal);
  EXPECT_EQ(hal.error(), HalError::no_adapter());
}

TEST_F(HalCreationTest, HandlersWriteTheirLinesAndSetTheFlag) {
  auto hal = Hal::new_con_display(ventana_);
  ASSERT_TRUE(hal) << display(hal.error());
  CaptureStderr();
  TextureDescriptor empty;
  empty.label = "vacía";
  empty.size = {0, 0, 1};
  empty.usage = TextureUsage::TextureBinding;
  // No scope is open, so the error goes to the uncaptured handler that creation installed. The
  // capture starts after creation and holds only that handler's output.
  hal->device.create_texture(empty);
  std::string lines = GetCapturedStderr();
  EXPECT_EQ(
      lines.rfind("dravel-hal: error Vulkan no capturado (no fatal, ignorado): texture «vacía»", 0),
      0u)
      << lines;
  CaptureStderr();
  hal->device.destroy();
  lines = GetCapturedStderr();
  EXPECT_EQ(lines.rfind("dravel-hal: DEVICE PERDIDO (Destroyed): ", 0), 0u) << lines;
  // The flag is read straight after destroy, so the loss handler must have set it, as well as
  // written its line, before the call returned.
  EXPECT_TRUE(hal->device_lost->load());
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_hal
