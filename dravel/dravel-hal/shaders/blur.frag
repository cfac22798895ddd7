// One direction of a separable Gaussian: 2r + 1 taps one texel apart, normalised by the sum
// of their weights so that a uniform region keeps its colour.
#version 450

layout(set = 0, binding = 0) uniform texture2D src_tex;
layout(set = 0, binding = 1) uniform sampler src_samp;
layout(set = 0, binding = 2) uniform BlurParams {
  vec2 direction;
  vec2 pixel_size;
  float sigma;
  float radius;
  vec2 pad;
} params;

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

void main() {
  vec2 step_ = params.direction * params.pixel_size;
  int r = int(params.radius);
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (int i = -r; i <= r; ++i) {
    float fi = float(i);
    float w = exp(-(fi * fi) / (2.0 * params.sigma * params.sigma));
    sum += texture(sampler2D(src_tex, src_samp), uv + step_ * fi) * w;
    total += w;
  }
  color = sum / total;
}
