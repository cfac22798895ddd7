// One textured quad over the rectangle `dst`, given in clip space with y up: (x0, y0) is the
// top-left corner and receives the source's top-left texel.
#version 450

layout(set = 0, binding = 2) uniform Uniforms {
  vec4 dst;
} u;

layout(location = 0) out vec2 uv;

const vec2 kCorners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0),
                                 vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));

void main() {
  vec2 t = kCorners[gl_VertexIndex];
  gl_Position = vec4(mix(u.dst.x, u.dst.z, t.x), mix(u.dst.y, u.dst.w, t.y), 0.0, 1.0);
  uv = t;
}
