// The intermediate target's texel under this fragment, unchanged: a whole-target copy.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(set = 0, binding = 0) uniform texture2D src_tex;

layout(location = 0) out vec4 color;

void main() {
  ivec2 last = textureSize(src_tex, 0) - 1;
  color = texelFetch(src_tex, min(ivec2(gl_FragCoord.xy), last), 0);
}
