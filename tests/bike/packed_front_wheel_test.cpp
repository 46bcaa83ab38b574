// Where a packed state puts the front wheel, without a bike: bit for bit where bike_unpack_state puts
// the front wheel of a bike set from that state, tick after tick of a bike riding, steering, bouncing
// and falling, and within the packed state's steps of where the riding bike's own wheel is.
#include "bike/assembly.h"
#include "bike/packed_state.h"
#include "tests/bike/ride_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct PackedFrontWheel : RideTest {};

TEST_F(PackedFrontWheel, IsWhereUnpackingPutsIt)
{
    ramp(100, 0.3f);
    t->min_height = 0;
    t->max_height = 60;
    packed_state_set_race_height(0);
    Bike *rider = add_bike(60, 128, -1.5707963f);
    Bike *copy = bike_create("crf450(2013)", 1, "2", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    bike_disable(copy);
    double worst = 0;
    int compared = 0;
    const bool finite = run(600, [&](int i) {
        bike_set_clutch(rider, 1);
        bike_set_throttle(rider, i < 300 ? 0.8f : 0.2f);
        bike_set_steering(rider, 0.3f * std::sin(i * 0.07f));
        if (i < 2)
            return;
        uint8_t state[PACKED_STATE_BYTES];
        bike_pack_state(rider, state);
        double w[3];
        packed_state_front_wheel(rider, state, w);
        bike_unpack_state(copy, state, PACKED_FORMAT, 1);
        const dReal *u = dBodyGetPosition(copy->bodies[BIKE_FRONT_WHEEL]);
        const dReal *own = dBodyGetPosition(rider->bodies[BIKE_FRONT_WHEEL]);
        for (int k = 0; k < 3; k++) {
            ASSERT_EQ(w[k], u[k]) << "tick " << i << " axis " << k;
            worst = std::max(worst, std::fabs(w[k] - own[k]));
        }
        compared++;
    });
    EXPECT_TRUE(finite);
    EXPECT_EQ(compared, 598);
    EXPECT_LT(worst, 0.5) << "near the riding bike's own wheel";
    bike_free(copy);
    packed_state_set_race_height(0);
}

} // namespace
