// The GPU layer on lavapipe: the adapter, staged writes, first-use zeroes, error scopes,
// uncaptured errors and device loss.
#include "dravel_hal/gpu.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dravel_hal/readback.h"
#include "dravel_hal/vulkan.h"
#include "gpu_prueba.h"

namespace dravel_hal {
namespace AYLLU_ARCHIVO_PRUEBA {

using prueba::Capa;
using prueba::GpuTest;

// Drives the GPU layer through its public calls on lavapipe and checks the results by reading
// buffers and textures back. Errors are followed along their two routes: into the innermost
// matching scope, or, with no scope open, into the list the test GPU keeps of uncaptured ones,
// which a test takes and so empties. One test calls Vulkan directly to prove that the validation
// layer's messages join the first route. The others cover adapter choice, the order of staged
// writes, device loss and faults made while recording. The helper here repeats one 32-bit word,
// which makes buffer contents easy to tell apart.
std::vector<uint8_t> palabras(uint32_t value, size_t count) {
  std::vector<uint8_t> out(count * 4);
  for (size_t i = 0; i < count; ++i) std::memcpy(out.data() + 4 * i, &value, 4);
  return out;
}

TEST_F(GpuTest, LavapipeIsTheCpuAdapterOnVulkan) {
  AdapterInfo info = device().adapter_info();
  EXPECT_EQ(info.backend, Backend::Vulkan);
  EXPECT_EQ(info.device_type, DeviceType::Cpu);
  // Lavapipe reports its device under the name of Mesa's llvmpipe rasterizer, so that is the
  // substring to look for.
  EXPECT_NE(info.name.find("llvmpipe"), std::string::npos) << info.name;
  EXPECT_EQ(nombre(info.device_type), "Cpu");
  EXPECT_EQ(device().limits().max_texture_dimension_2d, 8192u);
}

// Adapters come only from the backends asked for; a device cannot ask for more than its
// adapter allows.
TEST(AdapterRequestTest, FollowsTheBackendsAndTheLimits) {
  ASSERT_TRUE(prueba::abrir(Capa::Sin));  // points the loader at lavapipe alone
  struct Case {
    Backends backends;
    RequestAdapterOptions options;
    bool found;
  };
  const Case cases[] = {
      {Backends::Primary, {}, true},
      {Backends::All, {PowerPreference::LowPower, false, 0}, true},
      {Backends::Vulkan, {PowerPreference::HighPerformance, true, 0}, true},  // lavapipe is a CPU
      {Backends::Gl, {}, false},
      {Backends::Metal | Backends::Dx12, {}, false},
  };
  for (const Case& c : cases) {
    Instance instance = Instance::create({c.backends, {}, {}, {}});
    std::optional<Adapter> adapter = instance.request_adapter(c.options);
    EXPECT_EQ(adapter.has_value(), c.found) << static_cast<uint32_t>(c.backends);
    // The instance has an error text exactly when Vulkan is not among the backends asked for. A
    // caller can then tell why request_adapter gave nothing.
    EXPECT_EQ(instance.error().empty(), contiene(c.backends, Backends::Vulkan)) << instance.error();
  }
  // The Instance is a temporary that ends with this statement, while the adapter is used to the
  // end of the test. An adapter must therefore not depend on its Instance object staying alive.
  std::optional<Adapter> adapter = Instance::create().request_adapter();
  ASSERT_TRUE(adapter);
  DeviceDescriptor descriptor;
  // Twice the adapter's limit has to be refused with the limit's name in the message. Further down
  // the same descriptor with exactly the adapter's value is accepted, so the bound is inclusive.
  descriptor.required_limits.max_texture_dimension_2d =
      adapter->limits().max_texture_dimension_2d * 2;
  auto device = adapter->request_device(descriptor);
  ASSERT_FALSE(device.has_value());
  EXPECT_NE(display(device.error()).find("max_texture_dimension_2d"), std::string::npos)
      << display(device.error());
  descriptor.required_limits.max_texture_dimension_2d = adapter->limits().max_texture_dimension_2d;
  device = adapter->request_device(descriptor);
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(device->first.limits().max_texture_dimension_2d,
            adapter->limits().max_texture_dimension_2d);
}

// A write staged after a submission must not reach that submission, even while it may still
// be running; the next submission sees it.
TEST_F(GpuTest, QueueWritesRunAtTheStartOfTheNextSubmission) {
  Buffer source =
      device().create_buffer({"fuente", 64, BufferUsage::CopySrc | BufferUsage::CopyDst});
  Buffer first =
      device().create_buffer({"primera", 64, BufferUsage::MapRead | BufferUsage::CopyDst});
  Buffer second =
      device().create_buffer({"segunda", 64, BufferUsage::MapRead | BufferUsage::CopyDst});

  queue().write_buffer(source, 0, palabras(0x11111111u, 16));
  CommandEncoder one = device().create_command_encoder("uno");
  one.copy_buffer_to_buffer(source, 0, first, 0, 64);
  queue().submit(one.finish());
  // Nothing waits for the first submission before this write. Were it applied to the source at
  // once, the first copy could pick up 0x22222222.
  queue().write_buffer(source, 0, palabras(0x22222222u, 16));
  // This covers bytes 32 to 63 of the write before it, so the second copy holds eight words of
  // 0x22222222 and then eight of 0x33333333. Staged writes must run in the order they were made.
  queue().write_buffer(source, 32, palabras(0x33333333u, 8));  // the later write wins
  CommandEncoder two = device().create_command_encoder("dos");
  two.copy_buffer_to_buffer(source, 0, second, 0, 64);
  queue().submit(two.finish());

  std::vector<uint8_t> expected_second = palabras(0x22222222u, 8);
  std::vector<uint8_t> tail = palabras(0x33333333u, 8);
  expected_second.insert(expected_second.end(), tail.begin(), tail.end());
  // Both buffers are read only after the second submission, so a staged write that leaked into the
  // first copy would show here.
  EXPECT_EQ(first.read_mapped(0, 64).value(), palabras(0x11111111u, 16));
  EXPECT_EQ(second.read_mapped(0, 64).value(), expected_second);
}

TEST_F(GpuTest, LargeBufferWritesGoThroughStaging) {
  // Vulkan's inline vkCmdUpdateBuffer takes at most 65536 bytes, so a write of this size has to
  // travel by another way.
  const size_t count = 40000;  // 160000 bytes, past an inline update
  Buffer source =
      device().create_buffer({"grande", count * 4, BufferUsage::CopySrc | BufferUsage::CopyDst});
  Buffer read =
      device().create_buffer({"lectura", count * 4, BufferUsage::MapRead | BufferUsage::CopyDst});
  queue().write_buffer(source, 0, palabras(0xA5A5A5A5u, count));
  CommandEncoder encoder = device().create_command_encoder("copia");
  encoder.copy_buffer_to_buffer(source, 0, read, 0, count * 4);
  enviar(encoder);
  EXPECT_EQ(read.read_mapped(0, count * 4).value(), palabras(0xA5A5A5A5u, count));
}

TEST_F(GpuTest, TexturesStartAsZeroesAndTakePartialWrites) {
  Texture texture = objetivo(4, 3);
  // Nothing has been written yet: the zeroes must come from the layer itself, since Vulkan leaves
  // a new image's contents undefined.
  EXPECT_EQ(leer(texture), std::vector<uint8_t>(4 * 3 * 4, 0));
  // One texel at (2, 1), from data with a wider stride and an offset.
  std::vector<uint8_t> data(8 + 12, 0);
  data[8] = 10, data[9] = 20, data[10] = 30, data[11] = 40;
  // The layout is offset 8, 12 bytes per row, one row. Only bytes 8 to 11 are taken, and they land
  // at byte (1 * 4 + 2) * 4 = 24 of the target; the other eleven texels must still read as zero.
  queue().write_texture({texture, 0, {2, 1, 0}}, data, {8, 12, 1}, {1, 1, 1});
  std::vector<uint8_t> expected(4 * 3 * 4, 0);
  const size_t at = (1 * 4 + 2) * 4;
  expected[at] = 10, expected[at + 1] = 20, expected[at + 2] = 30, expected[at + 3] = 40;
  EXPECT_EQ(leer(texture), expected);
}

// An error outside any scope reaches the uncaptured-error handler; the object is invalid and
// using it gives further errors, never a crash, and the device goes on working.
TEST_F(GpuTest, UncapturedErrorReachesTheHandlerAndWorkGoesOn) {
  TextureDescriptor bad;
  bad.label = "vacía";
  bad.size = {0, 4, 1};
  bad.usage = TextureUsage::TextureBinding;
  Texture texture = device().create_texture(bad);
  EXPECT_FALSE(texture.valid());
  // Taking the errors empties the list, which is why the count of 3 further down does not include
  // this one.
  std::vector<GpuError> errors = gpu().tomar_no_capturados();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].type, ErrorType::Validation);
  EXPECT_NE(errors[0].message.find("«vacía»"), std::string::npos) << errors[0].message;

  TextureView view = texture.create_view();
  EXPECT_FALSE(view.valid());
  CommandEncoder encoder = device().create_command_encoder("con-vista-inválida");
  {
    // Recording with an invalid view reports nothing by itself; the fault comes out at finish. The
    // inner braces end the pass first, because finishing with a pass still open is a different
    // error.
    RenderPass pass =
        encoder.begin_render_pass({"pase", {{view, LoadOp::Clear, {}, StoreOp::Store}}});
  }
  queue().submit(encoder.finish());
  EXPECT_EQ(gpu().tomar_no_capturados().size(), 3u);  // the view, the finish, the submit

  // The same device now does valid work: a clear to opaque red must fill all four texels, in spite
  // of the errors before it.
  Texture good = objetivo(2, 2);
  CommandEncoder clear = device().create_command_encoder("limpiar");
  {
    RenderPass pass = clear.begin_render_pass(
        {"pase", {{good.create_view(), LoadOp::Clear, {1, 0, 0, 1}, StoreOp::Store}}});
  }
  enviar(clear);
  EXPECT_EQ(leer(good),
            (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
}

// Error scopes capture our own checks' errors, so they work with the layer and without it.
class ErrorScopeTest : public ::testing::TestWithParam<Capa> {};

// The cases are a zero width, a zero height, a width one past 8192 and a height of 1048576. Each
// is tried under two nested scopes.
TEST_P(ErrorScopeTest, ScopesCaptureABadTextureSize) {
  auto gpu = prueba::abrir(GetParam());
  ASSERT_TRUE(gpu);
  const Device& device = *gpu->device;
  struct Case {
    Extent3d size;
  };
  for (const Case& c :
       {Case{{0, 0, 1}}, Case{{16, 0, 1}}, Case{{8193, 4, 1}}, Case{{4, 1u << 20, 1}}}) {
    device.push_error_scope(ErrorFilter::Validation);
    // This scope is the inner one and filters for another type. The validation error has to pass
    // it by and settle in the outer scope, so the pops below give nothing first and the error
    // second.
    device.push_error_scope(ErrorFilter::OutOfMemory);
    TextureDescriptor descriptor;
    descriptor.size = c.size;
    descriptor.usage = TextureUsage::RenderAttachment;
    EXPECT_FALSE(device.create_texture(descriptor).valid());
    // A pop has two layers: value() fails only when there is no scope to pop, while an empty
    // optional inside it means the scope caught nothing.
    EXPECT_EQ(device.pop_error_scope().value(), std::nullopt);  // not an out-of-memory error
    auto captured = device.pop_error_scope().value();
    ASSERT_TRUE(captured.has_value()) << c.size.width << "×" << c.size.height;
    EXPECT_EQ(captured->type, ErrorType::Validation);
    EXPECT_NE(captured->message.find("size"), std::string::npos) << captured->message;
  }
  // A scope keeps its first error; a popped empty stack is an error of its own.
  device.push_error_scope(ErrorFilter::Validation);
  device.create_buffer({"sin-uso", 4, BufferUsage::None});
  // A second validation error in the same scope. It is dropped, not passed on to the uncaptured
  // handler, as the empty list at the end of the test confirms.
  device.create_texture({});
  auto first = device.pop_error_scope().value();
  ASSERT_TRUE(first.has_value());
  EXPECT_NE(first->message.find("«sin-uso»"), std::string::npos) << first->message;
  EXPECT_EQ(device.pop_error_scope().error(), ScopeError::Empty);
  EXPECT_EQ(display(ScopeError::Empty), "no error scope to pop");

  device.wait_idle();
  EXPECT_TRUE(gpu->tomar_no_capturados().empty());
  // With the layer loaded, an empty message list also shows that the bad descriptors were turned
  // down before Vulkan saw them.
  EXPECT_TRUE(gpu->tomar_mensajes().empty());
}

INSTANTIATE_TEST_SUITE_P(ConYSinCapa, ErrorScopeTest, ::testing::Values(Capa::Con, Capa::Sin),
                         [](const auto& info) {
                           // The returned text becomes the suffix of the test's name, for which
                           // gtest takes only letters, digits and underscores.
                           return info.param == Capa::Con ? "ConCapa" : "SinCapa";
                         });

// What only the validation layer sees (a call straight into Vulkan) reaches the device's
// scope through the layer's messenger.
TEST(ValidationMessengerTest, LayerErrorsReachTheDevicesScope) {
  // The layer is required here: the call below skips the device's own checks, so nothing else
  // would notice the zero width.
  auto gpu = prueba::abrir(Capa::Con);
  ASSERT_TRUE(gpu);
  RawHandles raw = raw_handles(*gpu->device);
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = VK_FORMAT_R8G8B8A8_UNORM;
  info.extent = {0, 4, 1};  // invalid, and unchecked by us on this path
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
  gpu->device->push_error_scope(ErrorFilter::Validation);
  VkImage image = VK_NULL_HANDLE;
  VkResult result = vkCreateImage(raw.device, &info, nullptr, &image);
  // Vulkan runs the messenger's callback inside the offending call, so the error is already in the
  // scope and no wait is needed.
  auto captured = gpu->device->pop_error_scope().value();
  // A driver may accept the invalid extent and return an image. It is destroyed before the first
  // assertion that could leave the test early.
  if (result == VK_SUCCESS) vkDestroyImage(raw.device, image, nullptr);
  ASSERT_TRUE(captured.has_value());
  EXPECT_NE(captured->message.find("extent"), std::string::npos) << captured->message;
  // One layer error shows up in two places, the raw message list and the scope, but not among the
  // uncaptured errors, because the scope took it.
  EXPECT_FALSE(gpu->tomar_mensajes().empty());
  EXPECT_TRUE(gpu->tomar_no_capturados().empty());
}

TEST_F(GpuTest, DestroyedDeviceReportsItsLossOnceAndStaysQuiet) {
  std::vector<std::pair<DeviceLostReason, std::string>> losses;
  // The handler holds losses by reference. The size is checked right after destroy with no wait
  // between, so the loss has to be delivered during the call itself.
  device().set_device_lost_handler([&](DeviceLostReason reason, std::string_view message) {
    losses.emplace_back(reason, std::string(message));
  });
  Texture texture = objetivo(2, 2);
  device().destroy();
  // A second destroy is allowed and must not report the loss again.
  device().destroy();
  ASSERT_EQ(losses.size(), 1u);
  EXPECT_EQ(losses[0].first, DeviceLostReason::Destroyed);
  EXPECT_TRUE(device().is_lost());
  // Errors of a lost device are not reported, and submissions do nothing.
  device().create_texture({});
  CommandEncoder encoder = device().create_command_encoder("tras-pérdida");
  {
    RenderPass pass = encoder.begin_render_pass(
        {"pase", {{texture.create_view(), LoadOp::Clear, {1, 1, 1, 1}, StoreOp::Store}}});
  }
  enviar(encoder);
  // After the loss a read gives an error, not a buffer of zeroes that could pass for real content.
  // The texture was made while the device still worked, so the loss is the only reason to fail.
  EXPECT_FALSE(read_texture(device(), queue(), texture).has_value());
}

TEST_F(GpuTest, EncoderChecksFaultTheCommandBuffer) {
  struct Case {
    const char* name;
    std::function<void(CommandEncoder&, const Texture&)> record;
    const char* fragment;
  };
  const Case cases[] = {
      {"scissor past the attachment",
       [](CommandEncoder& e, const Texture& t) {
         RenderPass pass =
             e.begin_render_pass({"p", {{t.create_view(), LoadOp::Load, {}, StoreOp::Store}}});
         // On a 4 by 4 target, x 1 plus width 4 reaches 5, one past the right edge.
         pass.set_scissor_rect(1, 1, 4, 1);
       },
       "set_scissor_rect"},
      {"draw without a pipeline",
       [](CommandEncoder& e, const Texture& t) {
         RenderPass pass =
             e.begin_render_pass({"p", {{t.create_view(), LoadOp::Load, {}, StoreOp::Store}}});
         pass.draw(3);
       },
       "without a pipeline"},
      {"copy without CopySrc",
       [this](CommandEncoder& e, const Texture&) {
         TextureDescriptor d;
         d.label = "solo-muestreo";
         d.size = {4, 4, 1};
         d.usage = TextureUsage::TextureBinding;
         Buffer b =
             device().create_buffer({"b", 1024, BufferUsage::CopyDst | BufferUsage::MapRead});
         // The 1024-byte buffer holds exactly four rows of 256 bytes and has CopyDst, so the
         // texture's missing CopySrc is the only fault left to find.
         e.copy_texture_to_buffer({device().create_texture(d), 0, {}}, {b, {0, 256, 4}}, {4, 4, 1});
       },
       "CopySrc"},
      {"pass left open",
       [](CommandEncoder& e, const Texture& t) {
         RenderPass pass =
             e.begin_render_pass({"p", {{t.create_view(), LoadOp::Load, {}, StoreOp::Store}}});
         // The pass object is still alive here, so the encoder is finished with its pass open. The
         // loop then finishes the same encoder again; the scope keeps its first error, which is
         // the one looked for.
         e.finish();
       },
       "not ended"},
  };
  for (const Case& c : cases) {
    Texture target = objetivo(4, 4);
    CommandEncoder encoder = device().create_command_encoder("prueba");
    // Opened after the target and encoder exist and popped after finish, the scope covers
    // recording and finishing together. A case passes whichever of the two steps reports its
    // fault.
    device().push_error_scope(ErrorFilter::Validation);
    c.record(encoder, target);
    CommandBuffer buffer = encoder.finish();
    auto captured = device().pop_error_scope().value();
    ASSERT_TRUE(captured.has_value()) << c.name;
    EXPECT_NE(captured->message.find(c.fragment), std::string::npos)
        << c.name << ": " << captured->message;
    gpu().tomar_no_capturados();  // a second finish is its own error
  }
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace dravel_hal
