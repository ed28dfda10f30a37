// The EFB copy program: one full-screen triangle whose fragments are the
// destination texels of a copy, each reading its source texel (or the 2 x 2
// average for half-size copies) from the EFB colour or depth and quantising
// it to the copy format.
//   u_rect: source x, y at internal resolution, half size, unused
//   u_mode: format field, from depth, intensity, EFB has alpha
#pragma once

inline constexpr const char* kEfbCopyVertexSource = R"(#version 450
void main() {
    vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kEfbCopyFragmentSource = R"(#version 450
layout(binding = 0) uniform sampler2D efb_col;
layout(binding = 1) uniform sampler2D efb_dep;
uniform ivec4 u_rect;
uniform ivec4 u_mode;
out vec4 o_color;

vec4 source(ivec2 at) {
    if (u_mode.y != 0) {
        uint z = uint(double(clamp(texelFetch(efb_dep, at, 0).r, 0.0, 1.0)) * 16777215.0lf + 0.5lf);
        return vec4(float(z >> 16), float((z >> 8) & 255u), float(z & 255u), 255.0) / 255.0;
    }
    vec4 c = texelFetch(efb_col, at, 0);
    if (u_mode.w == 0) c.a = 1.0;
    return c;
}

float q(float v, float n) { return floor(v * n + 0.5) / n; }

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 c;
    if (u_rect.z != 0) {
        ivec2 at = u_rect.xy + 2 * p;
        c = (source(at) + source(at + ivec2(1, 0)) + source(at + ivec2(0, 1)) + source(at + ivec2(1, 1))) * 0.25;
    } else {
        c = source(u_rect.xy + p);
    }
    bool depth = u_mode.y != 0;
    float i = (u_mode.z != 0 && !depth) ? clamp(0.257 * c.r + 0.504 * c.g + 0.098 * c.b + 16.0 / 255.0, 0.0, 1.0) : c.r;
    switch (u_mode.x) {
    case 0: o_color = vec4(q(i, 15.0)); break;
    case 1: case 8: o_color = vec4(i); break;
    case 2: o_color = vec4(vec3(q(i, 15.0)), q(c.a, 15.0)); break;
    case 3: o_color = depth ? c.gggr : vec4(vec3(i), c.a); break;
    case 4: o_color = vec4(q(c.r, 31.0), q(c.g, 63.0), q(c.b, 31.0), 1.0); break;
    case 5:
        o_color = c.a >= 0.875 ? vec4(q(c.r, 31.0), q(c.g, 31.0), q(c.b, 31.0), 1.0)
                               : vec4(q(c.r, 15.0), q(c.g, 15.0), q(c.b, 15.0), q(c.a, 7.0));
        break;
    case 7: o_color = vec4(c.a); break;
    case 9: o_color = vec4(c.g); break;
    case 10: o_color = vec4(c.b); break;
    case 11: o_color = c.rrrg; break;
    case 12: o_color = depth ? c.bbbg : c.gggb; break;
    default: o_color = c; break;
    }
}
)";
