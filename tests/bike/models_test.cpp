// The built-in model list: order, lookup, the two full rows, the class values, the derived rows and the
// display values of the setup menus.
#include "bike/bike_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace {

// Counts the leading ratios above 0 and stops at the first one that is not. The bound is tested
// before the ratio is read, so a model with all BIKE_GEARS gears does not read past the array. For
// crf450(2013) the sixth ratio is -1, which gives 5.
int gear_count(const BikeInfo *b)
{
    int n = 0;
    while (n < BIKE_GEARS && b->gear_ratios[n] > 0)
        n++;
    return n;
}

// Walks the list to its null end while collecting the names in a set. The set drops duplicates, so
// its size equals the model count only when no two rows share a name. The fixed positions checked
// afterwards catch a row that was inserted or moved while the count stayed right.
TEST(BikeModels, ListHoldsFortyFiveUniqueModelsEndingInNull)
{
    int n = 0;
    std::set<std::string> names;
    // The null entry is the only stop here, so a list without it would be read past its end.
    while (g_bike_infos[n]) {
        names.insert(g_bike_infos[n]->name);
        n++;
    }
    EXPECT_EQ(n, BIKE_MODEL_COUNT);
    EXPECT_EQ(names.size(), (size_t)BIKE_MODEL_COUNT);
    EXPECT_STREQ(g_bike_infos[0]->name, "crf450(2013)");
    EXPECT_STREQ(g_bike_infos[BIKE_MODEL_COUNT - 1]->name, "rs50yz");
    EXPECT_STREQ(g_bike_infos[31]->name, "cr125");
    EXPECT_STREQ(g_bike_infos[40]->name, "yz250f_se(2006)");
}

// Every row of the list in its place: name, class text, the stem of its part files, sprocket teeth and
// number of gears.
TEST(BikeModels, EveryRowOfTheList)
{
    // The position in this table is the index in g_bike_infos, so a row added to the list must be
    // added here at the same place. Surplus rows do not compile, but a missing one leaves a zeroed
    // last row with null texts.
    struct Row {
        // The stem is not unique to a model: several years share one, and the rs50 models use the
        // part files of the 125s, as rs50cr does with cr125.
        const char *name, *cls, *stem;
        int front, rear, gears;
    } rows[BIKE_MODEL_COUNT] = {
        {"crf450(2013)", "450f", "crf450v2013", 13, 48, 5},
        {"kx450f(2013)", "450f", "kx450f", 13, 50, 5},
        {"rmz450(2013)", "450f", "rmz450", 13, 50, 5},
        {"yz450f(2013)", "450f", "yz450f", 13, 48, 5},
        {"450sxf(2013)", "450f", "450sxfv2013", 14, 50, 5},
        {"350sxf(2013)", "250f", "350sxfv2013", 14, 50, 5},
        {"crf450(2011)", "450f", "crf450", 13, 48, 5},
        {"kx450f(2011)", "450f", "kx450f", 13, 50, 5},
        {"rmz450(2011)", "450f", "rmz450", 13, 50, 5},
        {"yz450f(2011)", "450f", "yz450f", 13, 48, 5},
        {"450sxf(2011)", "450f", "450sxf", 14, 52, 5},
        {"350sxf(2011)", "450f", "350sxf", 14, 50, 5},
        {"250sx(2012)", "250", "250sx", 13, 48, 5},
        {"cr250(2007)", "250", "cr250", 13, 49, 5},
        {"kx250(2006)", "250", "kx250", 13, 51, 5},
        {"rm250(2008)", "250", "rm250", 13, 50, 5},
        {"yz250(2012)", "250", "yz250", 14, 50, 5},
        {"crf250(2013)", "250f", "crf250v2010", 13, 49, 5},
        {"kx250f(2013)", "250f", "kx250fv2013", 13, 50, 5},
        {"rmz250(2013)", "250f", "rmz250v2010", 13, 49, 5},
        {"yz250f(2013)", "250f", "yz250fv2010", 13, 50, 5},
        {"250sxf(2013)", "250f", "250sxfv2013", 13, 50, 6},
        {"crf250(2009)", "250f", "crf250", 13, 51, 5},
        {"kx250f(2009)", "250f", "kx250f", 13, 48, 5},
        {"rmz250(2009)", "250f", "rmz250", 13, 48, 5},
        {"yz250f(2009)", "250f", "yz250f", 13, 48, 5},
        {"250sxf(2009)", "250f", "250sxf", 13, 48, 6},
        {"crf250(2008)", "250f", "crf250", 13, 51, 5},
        {"kx250f(2008)", "250f", "kx250f", 13, 48, 5},
        {"rmz250(2008)", "250f", "rmz250", 13, 48, 5},
        {"yz250f(2008)", "250f", "yz250f", 13, 48, 5},
        {"cr125", "125", "cr125", 13, 52, 5},
        {"kx125", "125", "kx125", 13, 51, 6},
        {"rm125", "125", "rm125", 12, 50, 6},
        {"yz125", "125", "yz125", 13, 48, 6},
        {"125sx", "125", "125sx", 13, 50, 6},
        {"crf250(2007)", "250f", "crf250", 13, 51, 5},
        {"kx250f(2007)", "250f", "kx250f", 13, 48, 5},
        {"rmz250(2007)", "250f", "rmz250", 13, 48, 5},
        {"yz250f(2007)", "250f", "yz250f", 13, 48, 5},
        {"yz250f_se(2006)", "250f", "yz250f", 13, 48, 5},
        {"rs50cr", "50", "cr125", 12, 55, 6},
        {"rs50kx", "50", "kx125", 12, 55, 6},
        {"rs50rm", "50", "rm125", 12, 55, 6},
        {"rs50yz", "50", "yz125", 12, 55, 6},
    };
    for (int i = 0; i < BIKE_MODEL_COUNT; i++) {
        const Row &r = rows[i];
        const BikeInfo *b = g_bike_infos[i];
        // This has to be an ASSERT, because the lines below dereference b and an EXPECT would
        // carry on with a null pointer.
        ASSERT_NE(b, nullptr) << i;
        // The checks below do not print the model themselves; the trace adds its name to each
        // failure in this pass.
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(b->name, r.name);
        EXPECT_STREQ(b->class_name, r.cls);
        // Being a std::string makes the comparisons below compare text and not addresses. For the
        // first row it gives "@crf450v2013", and so "@crf450v2013_frame.qm".
        std::string at = std::string("@") + r.stem;
        EXPECT_EQ(b->frame_model, at + "_frame.qm");
        EXPECT_EQ(b->fork_upper_model, at + "_fork_upper.qm");
        EXPECT_EQ(b->fork_lower_model, at + "_fork_lower.qm");
        EXPECT_EQ(b->swingarm_model, at + "_swingarm.qm");
        EXPECT_EQ(b->side_plates_model, at + "_side_plates.qm");
        EXPECT_EQ(b->front_plate_model, at + "_front_plate.qm");
        // yz250f_se(2006) shares its part models with yz250f but has a skin of its own, so its
        // skin can't be built from the stem.
        EXPECT_EQ(b->bike_skin, strcmp(r.name, "yz250f_se(2006)") == 0 ? std::string("@yz250f_se.png") : at + ".png");
        // The teeth are stored as floats; small whole numbers are exact in a float, so plain
        // equality holds.
        EXPECT_EQ(b->front_sprocket, (float)r.front);
        EXPECT_EQ(b->rear_sprocket, (float)r.rear);
        EXPECT_EQ(gear_count(b), r.gears);
        // A five-gear model marks its missing sixth gear with a ratio not above 0.
        EXPECT_EQ(b->gear_ratios[5] > 0, r.gears == 6);
    }
    // The list has one element more than BIKE_MODEL_COUNT, the null on which the walks in the
    // other tests stop.
    EXPECT_EQ(g_bike_infos[BIKE_MODEL_COUNT], nullptr);
}

// A find returns the address of the list's own row, so comparing pointers is enough. The misses
// differ from real names by case, a left out year, a trailing space or a cut-off end, which rules
// out matching by prefix or ignoring case.
TEST(BikeModels, LookupIsExact)
{
    const BikeInfo *crf = bike_info_find("crf450(2013)");
    ASSERT_NE(crf, nullptr);
    EXPECT_EQ(crf, g_bike_infos[0]);
    EXPECT_EQ(bike_info_find("rs50yz"), g_bike_infos[BIKE_MODEL_COUNT - 1]);
    struct {
        const char *name;
    } misses[] = {{"CRF450(2013)"}, {"crf450"}, {"crf450(2013) "}, {"yz250f"}, {"rs50"}, {""}};
    for (auto &m : misses)
        EXPECT_EQ(bike_info_find(m.name), nullptr) << m.name;
    // A null name is a valid argument and simply finds nothing.
    EXPECT_EQ(bike_info_find(nullptr), nullptr);
}

// Pins the first and last rows, which SharedAndDerivedColumns uses as the two ends for the other
// models. Equality is exact, so a stored value must round to the same float as the literal here.
TEST(BikeModels, FullRowsAsGiven)
{
    const BikeInfo *c = bike_info_find("crf450(2013)");
    EXPECT_EQ(c->fork_spring_min, 376.30261f);
    EXPECT_EQ(c->shock_spring_max, 5174.1611f);
    EXPECT_EQ(c->primary_ratio, 2.73913f);
    EXPECT_EQ(c->gear_ratios[4], 0.909091f);
    EXPECT_EQ(c->gear_ratios[5], -1.0f);
    EXPECT_EQ(gear_count(c), 5);
    EXPECT_EQ(c->closed_torque[3], 0.0f);
    // Torque points are 500 rpm apart starting at 0, so index 4 is 2000 rpm: the closed throttle
    // gives nothing at 1500 rpm and brakes from 2000 rpm.
    EXPECT_EQ(c->closed_torque[4], -1.0f);
    EXPECT_EQ(c->closed_torque[49], -23.0f);
    EXPECT_EQ(c->full_torque[14], 31.0f); // 7000 rpm
    EXPECT_EQ(c->full_torque[24], 0.0f);  // 12000 rpm
    EXPECT_EQ(c->full_torque[25], -10.0f);
    EXPECT_EQ(c->full_torque[49], -34.0f);
    EXPECT_STREQ(c->frame_model, "@crf450v2013_frame.qm");
    EXPECT_STREQ(c->bike_skin, "@crf450v2013.png");

    const BikeInfo *y = bike_info_find("rs50yz");
    EXPECT_STREQ(y->class_name, "50");
    EXPECT_EQ(y->fork_mass, 0.7396875f);
    EXPECT_EQ(y->shock_spring_min, 1814.3163f);
    EXPECT_EQ(y->gear_ratios[5], 0.956522f);
    EXPECT_EQ(gear_count(y), 6);
    EXPECT_EQ(y->clutch_stiffness, 1200.0f);
    EXPECT_EQ(y->closed_torque[25], -5.5f);
    EXPECT_EQ(y->closed_torque[49], -11.5f);
    EXPECT_EQ(y->full_torque[9], 1.0f);       // 4500 rpm
    EXPECT_EQ(y->full_torque[19], 4.312261f); // 9500 rpm
    EXPECT_EQ(y->full_torque[27], 0.0f);      // 13500 rpm
    EXPECT_EQ(y->full_torque[49], -5.5f);
    EXPECT_STREQ(y->frame_model, "@yz125_frame.qm");
}

TEST(BikeModels, GearsAndSpecialRows)
{
    EXPECT_EQ(gear_count(bike_info_find("250sxf(2013)")), 6);
    EXPECT_EQ(gear_count(bike_info_find("kx125")), 6);
    EXPECT_EQ(gear_count(bike_info_find("cr125")), 5);

    // The 350 of 2013 sounds like a 250f but carries the 450f values and its own engine inertia.
    const BikeInfo *s = bike_info_find("350sxf(2013)"), *c = g_bike_infos[0];
    // The class text can't be used to look up the masses and springs of this model, which is why
    // the two class-based tests below treat names starting with 350sxf separately.
    EXPECT_STREQ(s->class_name, "250f");
    EXPECT_EQ(s->frame_mass, c->frame_mass);
    EXPECT_EQ(s->rider_mass, c->rider_mass);
    EXPECT_EQ(s->fork_spring_max, c->fork_spring_max);
    EXPECT_EQ(s->shock_rebound_base, 650.0f);
    EXPECT_EQ(s->shift_up_rpm, 10500.0f);
    EXPECT_EQ(s->engine_inertia, 0.0068359375f);
    EXPECT_EQ(bike_info_find("350sxf(2011)")->engine_inertia, 0.0068359375f);

    EXPECT_STREQ(bike_info_find("yz250f_se(2006)")->bike_skin, "@yz250f_se.png");
    EXPECT_STREQ(bike_info_find("yz250f_se(2006)")->frame_model, "@yz250f_frame.qm");
    // Both rm models turn 1000 rpm higher than the 12750 of their classes, so ClassValues leaves
    // their top_rpm out.
    EXPECT_EQ(bike_info_find("rm125")->top_rpm, 13750.0f);
    EXPECT_EQ(bike_info_find("rs50rm")->top_rpm, 13750.0f);
    EXPECT_EQ(bike_info_find("yz125")->top_rpm, 12750.0f);
}

// The values by class, for every model.
TEST(BikeModels, ClassValues)
{
    struct {
        const char *cls;
        float frame_mass, rider_mass, inertia, fork_rebound, shock_rebound, clutch, down, up, top;
    } rows[] = {
        {"450f", 4.735f, 5.46875f, 0.00885009765625f, 32, 650, 7500, 6000, 10500, 12000},
        {"250f", 4.24f, 4.6875f, 0.0048828125f, 30, 600, 7500, 8000, 12500, 13250},
        {"250", 4.365625f, 5.46875f, 0.0068359375f, 30, 600, 7500, 6000, 9000, 10500},
        {"125", 3.65375f, 4.6875f, 0.0048828125f, 30, 600, 7500, 9400, 12000, 12750},
        {"50", 3.34125f, 4.6875f, 0.0011935764f, 30, 600, 1200, 9400, 12000, 12750},
    };
    for (int i = 0; g_bike_infos[i]; i++) {
        const BikeInfo *b = g_bike_infos[i];
        // The six-character prefix takes out both years: the 2013 model has class text 250f with
        // 450f values, and the 2011 one has an engine inertia that differs from its class.
        if (strncmp(b->name, "350sxf", 6) == 0)
            continue;
        // Without this flag a model whose class text matches no row would run no checks at all and
        // still pass.
        bool found = false;
        for (auto &r : rows) {
            // Whole texts are compared, because "250" is a prefix of "250f" and the two classes
            // have different values.
            if (strcmp(r.cls, b->class_name) != 0)
                continue;
            found = true;
            EXPECT_EQ(b->frame_mass, r.frame_mass) << b->name;
            EXPECT_EQ(b->rider_mass, r.rider_mass) << b->name;
            EXPECT_EQ(b->engine_inertia, r.inertia) << b->name;
            EXPECT_EQ(b->fork_rebound_base, r.fork_rebound) << b->name;
            EXPECT_EQ(b->shock_rebound_base, r.shock_rebound) << b->name;
            EXPECT_EQ(b->clutch_stiffness, r.clutch) << b->name;
            EXPECT_EQ(b->shift_down_rpm, r.down) << b->name;
            EXPECT_EQ(b->shift_up_rpm, r.up) << b->name;
            if (strcmp(b->name, "rm125") != 0 && strcmp(b->name, "rs50rm") != 0) {
                EXPECT_EQ(b->top_rpm, r.top) << b->name;
            }
        }
        EXPECT_TRUE(found) << b->name;
    }
}

// Every model keeps the shared values; its derived columns lie between the two full rows, at the two
// ends for the 450f and 50 classes.
TEST(BikeModels, SharedAndDerivedColumns)
{
    const BikeInfo *c = g_bike_infos[0], *y = bike_info_find("rs50yz");
    // Accepts the ends in either order, since neither full row is the larger one by rule:
    // closed_torque[49] runs from -23 to -11.5, so there the first end is the lower. The ends
    // themselves count as between, and a NaN fails both halves.
    auto between = [](float v, float a, float b) { return (v >= a && v <= b) || (v >= b && v <= a); };
    for (int i = 0; g_bike_infos[i]; i++) {
        const BikeInfo *b = g_bike_infos[i];
        SCOPED_TRACE(b->name);
        // Compares raw bytes, so the wheels must be identical copies; even 0 and -0 would count as
        // different.
        EXPECT_EQ(memcmp(&b->front_wheel, &c->front_wheel, sizeof(WheelInfo)), 0);
        EXPECT_EQ(memcmp(&b->rear_wheel, &c->rear_wheel, sizeof(WheelInfo)), 0);
        EXPECT_EQ(memcmp(b->frame_pos, c->frame_pos, sizeof c->frame_pos), 0);
        EXPECT_EQ(memcmp(b->peg_points, c->peg_points, sizeof c->peg_points), 0);
        EXPECT_EQ(b->fork_oil_level_min, 0.4166667f);
        EXPECT_EQ(b->shock_preload_max, 0.0275f);
        // Compares addresses: the models share one figure, and an equal copy would fail.
        EXPECT_EQ(b->rider_figure, g_rider_figure);
        EXPECT_STREQ(b->rider_shape, "@generic_rider.shp");
        EXPECT_TRUE(b->gear_ratios[0] > 0);
        // The three arrays are paired by index, so they must list the same columns in the same
        // order. A new column goes into all three, and the bound of 7 in the loop below grows with
        // it.
        float t_values[] = {b->fork_mass, b->fork_spring_min, b->fork_spring_max, b->swingarm_mass,
                            b->shock_spring_min, b->shock_spring_max, b->primary_ratio};
        float a_values[] = {c->fork_mass, c->fork_spring_min, c->fork_spring_max, c->swingarm_mass,
                            c->shock_spring_min, c->shock_spring_max, c->primary_ratio};
        float z_values[] = {y->fork_mass, y->fork_spring_min, y->fork_spring_max, y->swingarm_mass,
                            y->shock_spring_min, y->shock_spring_max, y->primary_ratio};
        // The 350sxf models count as 450f here whatever their class text, since they take the
        // first full row's values.
        bool is450 = strcmp(b->class_name, "450f") == 0 || strncmp(b->name, "350sxf", 6) == 0;
        bool is50 = strcmp(b->class_name, "50") == 0;
        for (int k = 0; k < 7; k++) {
            EXPECT_TRUE(between(t_values[k], a_values[k], z_values[k])) << k;
            if (is450) {
                // Exact on purpose: a model at an end must carry the full row's value itself,
                // without a rounding error from the derivation.
                EXPECT_EQ(t_values[k], a_values[k]) << k;
            }
            if (is50) {
                EXPECT_EQ(t_values[k], z_values[k]) << k;
            }
        }
        // The curves are only held between the two full rows, point by point; unlike the columns
        // above, they are not required to equal an end for the 450f and 50 classes.
        for (int k = 0; k < BIKE_TORQUE_POINTS; k++) {
            EXPECT_TRUE(between(b->full_torque[k], c->full_torque[k], y->full_torque[k])) << k;
            EXPECT_TRUE(between(b->closed_torque[k], c->closed_torque[k], y->closed_torque[k])) << k;
        }
        // The full-throttle curve drives the engine at low speed and holds it back past the top.
        EXPECT_GT(b->full_torque[10], 0.0f);
        // Index 49 is the last point checked in the full rows, at 24500 rpm.
        EXPECT_LT(b->full_torque[49], 0.0f);
    }
}

// A setting is clamped to 0..1 and picks a value between the model's low and high ends, which is
// then scaled for display.
TEST(BikeModels, DisplayValuesClampTheSetting)
{
    const BikeInfo *c = g_bike_infos[0];
    // The factor is a double, so the product is formed in double and rounded to float once. The
    // expected values must be computed the same way for the exact comparison below to hold; they
    // come to about 0.28 and 0.68.
    float at0 = (float)(376.30261f * 0.0007440819724087572);
    float at1 = (float)(913.87781f * 0.0007440819724087572);
    struct {
        float s, expect;
    } cases[] = {{0, at0}, {-3, at0}, {1, at1}, {7, at1}, {NAN, at0}};
    // NaN has to land on the low end; a clamp whose comparisons are all false for NaN would let it
    // through to the menu.
    for (auto &k : cases)
        EXPECT_EQ(bike_info_fork_spring_display(c, k.s), k.expect) << k.s;
    // The setting 2 clamps to 1, giving about 7.7. The factor is twice the one used for the fork
    // springs.
    EXPECT_EQ(bike_info_shock_spring_display(c, 2), (float)(5174.1611f * 0.0014881639448175144));
    EXPECT_NEAR(bike_info_fork_preload_display(c, 1.5f), 25.4f, 1e-4);
    EXPECT_EQ(bike_info_fork_preload_display(c, -1), 0.0f);
    // The oil level falls as the setting rises: 0.4166667 ft at 0 is 127 mm, and at 1 the display
    // is 76.2 mm, or 0.25 ft. So fork_oil_level_min belongs to the low setting, not to the smaller
    // number.
    EXPECT_NEAR(bike_info_fork_oil_level_display(c, -1), 127.0f, 1e-4);
    EXPECT_NEAR(bike_info_fork_oil_level_display(c, 1), 76.2f, 1e-4);
    // Half of shock_preload_max, 0.0275 ft, is 0.01375 ft; at 304.8 mm to the foot that shows as
    // about 4.19.
    EXPECT_NEAR(bike_info_shock_preload_display(c, 0.5f), 0.01375f * 304.8f, 1e-4);
    EXPECT_EQ(bike_info_front_sprocket(c), 13.0f);
    EXPECT_EQ(bike_info_rear_sprocket(bike_info_find("450sxf(2011)")), 52.0f);
}

} // namespace
