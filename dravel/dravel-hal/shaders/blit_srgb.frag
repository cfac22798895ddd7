// The intermediate target's texel under this fragment, decoded from sRGB: the target's sRGB
// format encodes on write, and the texel already holds encoded values.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(set = 0, binding = 0) uniform texture2D src_tex;

layout(location = 0) out vec4 color;

vec3 decode(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}

void main() {
  ivec2 last = textureSize(src_tex, 0) - 1;
  vec4 texel = texelFetch(src_tex, min(ivec2(gl_FragCoord.xy), last), 0);
  color = vec4(decode(texel.rgb), texel.a);
}
