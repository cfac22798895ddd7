// The source texel, unchanged; the pipeline's blending lays it over the target.
#version 450

layout(set = 0, binding = 0) uniform texture2D src_tex;
layout(set = 0, binding = 1) uniform sampler src_samp;

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

void main() {
  color = texture(sampler2D(src_tex, src_samp), uv);
}
