// The bike-to-bike pass's choice of pairs: the sweep gives the pairs, and the order, of testing every
// pair, over spread and crowded fields, spheres exactly touching, and centres that are not numbers,
// infinite or flung far out.
#include "bike/collision_pass_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Every pair in order, with the pass's own sphere test.
std::vector<int> every_pair(const std::vector<BikeSphere> &s)
{
    std::vector<int> out;
    for (size_t i = 0; i < s.size(); i++)
        for (size_t k = i + 1; k < s.size(); k++) {
            float dx = s[k].x - s[i].x, dy = s[k].y - s[i].y, dz = s[k].z - s[i].z;
            float r = s[i].radius + s[k].radius;
            float dd = dx * dx + dy * dy + dz * dz;
            if (dd < r * r || !std::isfinite(dd))
                out.push_back((int)i * BIKE_PASS_MAX_BIKES + (int)k);
        }
    return out;
}

std::vector<int> swept(const std::vector<BikeSphere> &s)
{
    std::vector<int> out(s.size() * s.size() / 2 + 1);
    out.resize((size_t)bike_pass_meeting_pairs(s.data(), (int)s.size(), out.data()));
    return out;
}

TEST(CollisionPass, TheSweepKeepsThePairsAndTheOrderOfEveryPair)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    struct Field {
        const char *what;
        int riders;
        float spread; // feet the centres spread over in x and z
    } fields[] = {{"none", 0, 1}, {"one", 1, 1}, {"a start", 40, 120}, {"a crowd", 160, 60},
                  {"a full field apart", 160, 4000}, {"two riders", 2, 5}};
    for (const Field &f : fields) {
        for (int round = 0; round < 20; round++) {
            std::vector<BikeSphere> s;
            for (int i = 0; i < f.riders; i++)
                s.push_back({f.spread * u(gen), 3.0f * u(gen), f.spread * u(gen), 3.0f + 2.0f * u(gen)});
            if (f.riders >= 40 && round % 4 == 1) {
                // Rows on the same x, and a pair exactly touching (distance = radii together).
                for (int i = 0; i < 10; i++)
                    s[i].x = s[0].x;
                s[11] = {s[10].x + 7.0f, s[10].y, s[10].z, 3.5f};
                s[10].radius = 3.5f;
            }
            if (f.riders >= 40 && round % 4 == 2) {
                s[3].x = nan;
                s[7].y = inf;
                s[8].radius = nan;
                s[9].z = 1e16f;
                s[12].x = -inf;
            }
            EXPECT_EQ(swept(s), every_pair(s)) << f.what << " round " << round;
        }
    }
}

} // namespace
