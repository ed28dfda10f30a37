#include "sample/game/garden_scene.h"

#include <cmath>

#include "sample/game/garden_layout.h"
#include "sample/toolkit/guest_hw.h"

namespace sample {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kWalkSpeed = 0.09f;       // units a frame at full stick
constexpr float kJumpSpeed = 0.21f, kGravity = 0.012f;
constexpr float kReach = 0.85f;           // how close Kip's middle must come to an orb
constexpr float kKipMiddle = 0.7f;        // above Kip's feet
constexpr float kOrbFloat = 0.15f;        // how far orbs bob

bool in_pool(Vec3 p) {
    constexpr float kMargin = 0.45f;
    return std::fabs(p.x - kPoolCentre.x) < kPoolHalfX + kMargin && std::fabs(p.z - kPoolCentre.z) < kPoolHalfZ + kMargin;
}

// The turn from `from` toward `to` by at most `step`, the short way round.
float turn_toward(float from, float to, float step) {
    float d = std::remainder(to - from, 2 * kPi);
    if (d > step) d = step;
    if (d < -step) d = -step;
    return from + d;
}

}  // namespace

void garden_start(Garden& g, const OrbLayout& area) {
    g = Garden{};
    g.kip = kKipStart;
    garden_set_area(g, area);
    const Camera c = play_camera(g);
    g.eye = c.eye;
    g.target = c.target;
}

void garden_set_area(Garden& g, const OrbLayout& area) {
    g.area = area;
    if (g.area.count > kGardenMaxOrbs) g.area.count = kGardenMaxOrbs;
    for (bool& c : g.collected) c = false;
    g.left = g.area.count;
}

uint32_t garden_update(Garden& g, const PadInput& pad) {
    uint32_t events = 0;
    ++g.frame;
    // Walking: the stick's up is away from the camera, which looks along -z.
    if (pad.x != 0 || pad.y != 0) {
        Vec3 next = g.kip + Vec3{pad.x, 0, -pad.y} * kWalkSpeed;
        next.x = std::fmax(-kWalkLimit, std::fmin(kWalkLimit, next.x));
        next.z = std::fmax(-kWalkLimit, std::fmin(kWalkLimit, next.z));
        if (in_pool(next)) {
            // Slide along the pool's edge: keep whichever axis stays out.
            if (!in_pool({next.x, 0, g.kip.z})) next.z = g.kip.z;
            else if (!in_pool({g.kip.x, 0, next.z})) next.x = g.kip.x;
            else next = g.kip;
        }
        g.kip.x = next.x;
        g.kip.z = next.z;
        g.facing = turn_toward(g.facing, std::atan2(pad.x, -pad.y), 0.25f);
    }
    // Jumping.
    const bool grounded = g.kip.y <= 0 && g.rise <= 0;
    if (grounded && (pad.pressed & guest::hw::kPadA)) {
        g.rise = kJumpSpeed;
        events |= kJumped;
    }
    if (!grounded || g.rise > 0) {
        g.kip.y += g.rise;
        g.rise -= kGravity;
        if (g.kip.y <= 0) g.kip.y = 0, g.rise = 0;
    }
    // Collecting.
    for (uint32_t i = 0; i < g.area.count; ++i) {
        if (g.collected[i]) continue;
        const Vec3 d = orb_position(g, i) - (g.kip + Vec3{0, kKipMiddle, 0});
        if (d.x * d.x + d.z * d.z < kReach * kReach && std::fabs(d.y) < 1.0f) {
            g.collected[i] = true;
            --g.left;
            ++g.score;
            events |= kCollected;
            if (g.left == 0) events |= kAreaCleared;
        }
    }
    // The camera follows, eased, and comes to rest where it should be.
    const Camera want = play_camera(g);
    const auto ease = [](Vec3 at, Vec3 to, float rate) {
        constexpr float kRest = 0.02f;
        return length(to - at) < kRest ? to : at + (to - at) * rate;
    };
    g.eye = ease(g.eye, want.eye, 0.12f);
    g.target = ease(g.target, want.target, 0.2f);
    return events;
}

Vec3 orb_position(const Garden& g, uint32_t i) {
    return g.area.at[i] + Vec3{0, kOrbFloat * std::sin(0.05f * static_cast<float>(g.frame) + static_cast<float>(i)), 0};
}

Camera title_camera() { return {{11.0f, 5.0f, 11.5f}, {0.5f, 1.0f, -1.0f}}; }

Camera play_camera(const Garden& g) {
    return {g.kip + Vec3{0, 3.0f, 6.5f}, g.kip + Vec3{0, 1.2f, 0}};
}

}  // namespace sample
