// The little vector and matrix arithmetic the game's camera and objects need.
#pragma once

#include <cmath>

#include "sample/toolkit/guest_gx_transform.h"

namespace sample {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 normalize(Vec3 a) {
    const float l = length(a);
    return l > 0 ? a * (1 / l) : a;
}

inline guest::gx::Mtx34 identity34() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}; }

// a x b, both as 4 x 4 matrices with the row (0 0 0 1) below.
inline guest::gx::Mtx34 mul(const guest::gx::Mtx34& a, const guest::gx::Mtx34& b) {
    guest::gx::Mtx34 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
            if (j == 3) r.m[i][j] += a.m[i][3];
        }
    return r;
}

inline Vec3 transform(const guest::gx::Mtx34& m, Vec3 p) {
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

// Turning about the vertical axis by `angle` radians, then moving to `at`.
inline guest::gx::Mtx34 place(Vec3 at, float angle, float scale = 1) {
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    return {{{c, 0, s, at.x}, {0, scale, 0, at.y}, {-s, 0, c, at.z}}};
}

// The view matrix of a camera at `eye` looking at `target`.
inline guest::gx::Mtx34 look_at(Vec3 eye, Vec3 target, Vec3 up) {
    const Vec3 back = normalize(eye - target);
    const Vec3 right = normalize(cross(up, back));
    const Vec3 top = cross(back, right);
    return {{{right.x, right.y, right.z, -dot(right, eye)},
             {top.x, top.y, top.z, -dot(top, eye)},
             {back.x, back.y, back.z, -dot(back, eye)}}};
}

// The rotation part, the normal matrix of a matrix without scaling.
inline guest::gx::Mtx33 rotation_of(const guest::gx::Mtx34& m) {
    return {{{m.m[0][0], m.m[0][1], m.m[0][2]}, {m.m[1][0], m.m[1][1], m.m[1][2]}, {m.m[2][0], m.m[2][1], m.m[2][2]}}};
}

}  // namespace sample
