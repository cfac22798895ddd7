// One triangle over the whole target, clip space with y up; texture coordinate (0, 0) is the
// top-left texel.
#version 450

layout(location = 0) out vec2 uv;

void main() {
  vec2 p = vec2(gl_VertexIndex == 1 ? 3.0 : -1.0, gl_VertexIndex == 2 ? 3.0 : -1.0);
  gl_Position = vec4(p, 0.0, 1.0);
  uv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);
}
