// The compositing passes over a frame of the main window's size (1040 × 680) on lavapipe,
// without the validation layer. Each iteration records the pass, submits it and waits for it,
// so the time is the GPU's work on the CPU driver plus our recording.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "dravel_hal/blur.h"
#include "dravel_hal/color_filter.h"
#include "dravel_hal/overlay.h"
#include "lavapipe.h"

namespace {

using namespace dravel_hal;

constexpr uint32_t kWidth = 1040, kHeight = 680;

prueba::Gpu& gpu() {
  static std::unique_ptr<prueba::Gpu> gpu = [] {
    auto opened = prueba::abrir_lavapipe(prueba::Capa::Sin);
    if (!opened) {
      std::fprintf(stderr, "%s\n", opened.error().c_str());
      std::exit(1);
    }
    return std::move(*opened);
  }();
  return *gpu;
}

Texture frame(const char* label) {
  TextureDescriptor descriptor;
  descriptor.label = label;
  descriptor.size = {kWidth, kHeight, 1};
  descriptor.usage =
      TextureUsage::RenderAttachment | TextureUsage::TextureBinding | TextureUsage::CopyDst;
  Texture texture = gpu().device->create_texture(descriptor);
  std::vector<uint8_t> texels(size_t{kWidth} * kHeight * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 31 % 251);
  gpu().queue->write_texture({texture, 0, {}}, texels, {0, kWidth * 4, kHeight},
                             {kWidth, kHeight, 1});
  return texture;
}

template <typename Record>
void run(benchmark::State& state, Record record) {
  const Device& device = *gpu().device;
  const Queue& queue = *gpu().queue;
  for (auto _ : state) {
    CommandEncoder encoder = device.create_command_encoder("bench");
    record(device, queue, encoder);
    queue.submit(encoder.finish());
    device.wait_idle();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

}  // namespace

static void BM_BlurPass(benchmark::State& state) {
  const float sigma = static_cast<float>(state.range(0));
  Texture target = frame("bench-blur-target");
  TextureView view = target.create_view();
  BlurCompositor blur(*gpu().device);
  run(state, [&](const Device& device, const Queue& queue, CommandEncoder& encoder) {
    blur.blur(device, queue, encoder, view, kWidth, kHeight, 0, 0, kWidth, kHeight, sigma);
  });
}
BENCHMARK(BM_BlurPass)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ColorFilterPass(benchmark::State& state) {
  Texture target = frame("bench-filter-target");
  TextureView view = target.create_view();
  ColorFilterCompositor filter(*gpu().device);
  const float r = 0.2126f, g = 0.7152f, b = 0.0722f;
  const MatrizColor grey{r, g, b, 0, 0, r, g, b, 0, 0, r, g, b, 0, 0, 0, 0, 0, 1, 0};
  run(state, [&](const Device& device, const Queue& queue, CommandEncoder& encoder) {
    filter.apply(device, queue, encoder, view, kWidth, kHeight, 0, 0, kWidth, kHeight, grey);
  });
}
BENCHMARK(BM_ColorFilterPass)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_OverlayComposite(benchmark::State& state) {
  Texture target = frame("bench-overlay-target");
  Texture source = frame("bench-overlay-source");
  TextureView target_view = target.create_view();
  TextureView source_view = source.create_view();
  OverlayCompositor overlay(*gpu().device, MezclaOverlay::Premultiplicada);
  run(state, [&](const Device& device, const Queue& queue, CommandEncoder& encoder) {
    overlay.composite(device, queue, encoder, target_view, source_view);
  });
}
BENCHMARK(BM_OverlayComposite)->Unit(benchmark::kMillisecond)->UseRealTime();
