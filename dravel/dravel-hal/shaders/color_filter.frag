// A 4 × 5 colour matrix: each output channel is its row's dot product with the texel plus
// the row's bias, clamped to 0..1.
#version 450

layout(set = 0, binding = 0) uniform texture2D src_tex;
layout(set = 0, binding = 1) uniform sampler src_samp;
layout(set = 0, binding = 2) uniform ColorParams {
  vec4 r;
  vec4 g;
  vec4 b;
  vec4 a;
  vec4 bias;
} params;

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

void main() {
  vec4 c = texture(sampler2D(src_tex, src_samp), uv);
  vec4 result = vec4(dot(params.r, c), dot(params.g, c), dot(params.b, c), dot(params.a, c));
  color = clamp(result + params.bias, 0.0, 1.0);
}
