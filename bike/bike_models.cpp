// The built-in table of the 45 motorcycle models.
//
// Every model shares the geometry, wheel, rider and file values below. What differs by engine class
// (frame and rider mass, engine inertia, rebound bases, clutch, shift speeds) is tabled per class. Two
// models are given in full: crf450(2013) stands for the 450f class and rs50yz for the 50 class. The
// remaining per-model columns (fork and swingarm mass, fork and shock spring ranges, primary ratio,
// torque curves) of the other classes are derived from those two rows, and only here:
//
//   class  blend  columns taken
//   450f   0      the crf450(2013) row as given (also both 350sxf models, whatever their class text)
//   250    3/8    crf450(2013) + 3/8 x (rs50yz - crf450(2013)), each column and each torque point
//   250f   1/2    crf450(2013) + 1/2 x (rs50yz - crf450(2013))
//   125    3/4    crf450(2013) + 3/4 x (rs50yz - crf450(2013))
//   50     1      the rs50yz row as given
//
// The blend puts each class's engine where its size lies between the two given engines (a 250
// two-stroke nearer the 450f, a 125 nearer the 50) and keeps the curves' shape: closed-throttle torque
// falls with speed, full-throttle torque rises to a peak and turns negative past the top speed. Gear
// ratios go by the model's number of gears: five-gear models take crf450(2013)'s five (sixth -1),
// six-gear models take rs50yz's six. Sprockets and gear counts are each model's own.
#include "bike/bike_info.h"

#include <cstring>

namespace {

constexpr float k_crf450_closed[BIKE_TORQUE_POINTS] = {
    2, 2, 1, 0, -1, -1, -2, -2, -3, -3, -4, -4, -5, -5, -6, -6, -7, -7, -8, -8, -9, -9, -10, -10, -11,
    -11, -12, -12, -13, -13, -14, -14, -15, -15, -16, -16, -17, -17, -18, -18, -19, -19, -20, -20, -21,
    -21, -22, -22, -23, -23,
};
constexpr float k_crf450_full[BIKE_TORQUE_POINTS] = {
    5, 5, 5, 5, 5, 8, 11, 14.1f, 22.2f, 22.5f, 25.8f, 29.3f, 30.2f, 30.7f, 31.0f, 30.9f, 30.1f, 29.3f,
    27.2f, 25.6f, 24.2f, 21.9f, 18.8f, 14.4f, 0, -10, -11, -12, -13, -14, -15, -16, -17, -18, -19, -20,
    -21, -22, -23, -24, -25, -26, -27, -28, -29, -30, -31, -32, -33, -34,
};
constexpr float k_rs50_closed[BIKE_TORQUE_POINTS] = {
    2, 2, 1, 0, -0.5f, -0.6f, -0.7f, -0.8f, -0.9f, -1, -1.125f, -1.25f, -1.375f, -1.5f, -1.665f,
    -1.835f, -2, -2.5f, -3, -3.5f, -4, -4.5f, -5, -5, -5.5f, -5.5f, -6, -6, -6.5f, -6.5f, -7, -7, -7.5f,
    -7.5f, -8, -8, -8.5f, -8.5f, -9, -9, -9.5f, -9.5f, -10, -10, -10.5f, -10.5f, -11, -11, -11.5f, -11.5f,
};
constexpr float k_rs50_full[BIKE_TORQUE_POINTS] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.100845f, 1.909859f, 1.750704f, 2.020044f, 2.100845f, 2.31093f,
    2.823011f, 3.583795f, 4.143334f, 4.312261f, 3.729f, 3.601449f, 3.771972f, 3.562303f, 2.669824f,
    1.680676f, 0.808017f, 0, -0.5f, -0.5f, -1, -1, -1.5f, -1.5f, -2, -2, -2.5f, -2.5f, -3, -3, -3.5f,
    -3.5f, -4, -4, -4.5f, -4.5f, -5, -5, -5.5f, -5.5f,
};
// The rider figure, the one description of the rest skeleton (below) and of the limbs the pose solves:
// upper arm, forearm, thigh and shin; the shoulders and hips of the figure at rest.
constexpr float k_rider_limbs[4] = {0.9f, 1.15f, 1.328f, 1.701f};
constexpr float k_figure_shoulder_x = 0.556f, k_figure_shoulder_y = 0.875f;
constexpr float k_figure_hip_x = 0.269f, k_figure_hip_y = -0.88f, k_figure_z = 0.01f;

constexpr float k_five_gears[BIKE_GEARS] = {1.8f, 1.470588f, 1.235294f, 1.05f, 0.909091f, -1};
constexpr float k_six_gears[BIKE_GEARS] = {3.090909f, 2.0f, 1.5f, 1.2f, 1.045455f, 0.956522f};

// The per-model columns of the two full rows.
struct EngineRow {
    float fork_mass, fork_spring_min, fork_spring_max;
    float swingarm_mass, shock_spring_min, shock_spring_max;
    float primary_ratio;
    const float *closed, *full;
};
constexpr EngineRow k_crf450_row = {0.703125f, 376.30261f, 913.87781f, 0.5025f, 2486.2852f, 5174.1611f,
                                    2.73913f, k_crf450_closed, k_crf450_full};
constexpr EngineRow k_rs50_row = {0.7396875f, 309.10574f, 846.68091f, 0.541875f, 1814.3163f, 4502.1919f,
                                  3.714286f, k_rs50_closed, k_rs50_full};

// The values each engine class carries, and its blend between the two full rows.
struct ClassValues {
    const char *class_name;
    float blend;
    float frame_mass, rider_mass, engine_inertia;
    float fork_rebound_base, shock_rebound_base;
    float clutch_stiffness, clutch_damping;
    float shift_down_rpm, shift_up_rpm, top_rpm;
};
constexpr ClassValues k_450f = {"450f", 0, 4.735f, 5.46875f, 0.00885009765625f, 32, 650, 7500, 0.75f,
                                6000, 10500, 12000};
constexpr ClassValues k_250f = {"250f", 0.5f, 4.24f, 4.6875f, 0.0048828125f, 30, 600, 7500, 0.75f,
                                8000, 12500, 13250};
constexpr ClassValues k_250 = {"250", 0.375f, 4.365625f, 5.46875f, 0.0068359375f, 30, 600, 7500, 0.75f,
                               6000, 9000, 10500};
constexpr ClassValues k_125 = {"125", 0.75f, 3.65375f, 4.6875f, 0.0048828125f, 30, 600, 7500, 0.75f,
                               9400, 12000, 12750};
constexpr ClassValues k_50 = {"50", 1, 3.34125f, 4.6875f, 0.0011935764f, 30, 600, 1200, 1.0f,
                              9400, 12000, 12750};

// The 350s: 450f values with the lighter engine, under the class text they carry.
constexpr ClassValues with_350_engine(ClassValues c, const char *class_name)
{
    c.class_name = class_name;
    c.engine_inertia = 0.0068359375f;
    return c;
}
constexpr ClassValues with_top_rpm(ClassValues c, float top_rpm)
{
    c.top_rpm = top_rpm;
    return c;
}

constexpr float blend(float a, float b, float t)
{
    return t == 0 ? a : t == 1 ? b : a + t * (b - a);
}

// The per-model file names.
struct ModelFiles {
    const char *frame, *skin, *fork_upper, *fork_lower, *swingarm, *side_plates, *front_plate;
};
#define KV_MODEL_FILES(stem, skin)                                                                    \
    ModelFiles                                                                                        \
    {                                                                                                 \
        "@" stem "_frame.qm", skin, "@" stem "_fork_upper.qm", "@" stem "_fork_lower.qm",             \
            "@" stem "_swingarm.qm", "@" stem "_side_plates.qm", "@" stem "_front_plate.qm"           \
    }
#define KV_FILES(stem) KV_MODEL_FILES(stem, "@" stem ".png")

constexpr void set3(float *out, float x, float y, float z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

constexpr WheelInfo wheel(float y, float z, float ring, float tyre_mass, float hub_mass)
{
    return WheelInfo{{0, y, z}, ring, 0.3333333f, tyre_mass, 0.5f, hub_mass};
}

constexpr BikeInfo make_model(const char *name, const ClassValues &c, const ModelFiles &f, float front,
                              float rear, int gears)
{
    BikeInfo b{};
    b.name = name;
    b.class_name = c.class_name;
    b.front_wheel = wheel(1.09f, 1.11f, 0.8333333f, 0.40625f, 0.15625f);
    b.rear_wheel = wheel(1.04f, 6.0f, 0.75f, 0.46875f, 0.3125f);
    set3(b.frame_pos, 0, 1.98f, 3.6f);
    b.frame_mass = c.frame_mass;
    set3(b.frame_size, 0.8333333f, 1.6666666f, 1.6666666f);
    set3(b.fork_upper_pos, 0, 2.9f, 2.16f);
    set3(b.swingarm_pos, 0, 1.34f, 4.99f);
    set3(b.swingarm_pivot, 0, 1.58f, 4.17f);
    set3(b.fork_lower_pos, 0, 1.77f, 1.59f);
    b.fork_leg_spacing = 0.8333333f;
    b.fork_length = 3.0f;
    const EngineRow &a = k_crf450_row, &z = k_rs50_row;
    float t = c.blend;
    b.fork_mass = blend(a.fork_mass, z.fork_mass, t);
    b.fork_spring_min = blend(a.fork_spring_min, z.fork_spring_min, t);
    b.fork_spring_max = blend(a.fork_spring_max, z.fork_spring_max, t);
    b.fork_preload_min = 0;
    b.fork_preload_max = 0.0833333f;
    b.fork_oil_level_min = 0.4166667f;
    b.fork_oil_level_max = 0.25f;
    b.fork_compression_base = 60;
    b.fork_rebound_base = c.fork_rebound_base;
    b.fork_travel = 1.0f;
    b.swingarm_mass = blend(a.swingarm_mass, z.swingarm_mass, t);
    b.shock_spring_min = blend(a.shock_spring_min, z.shock_spring_min, t);
    b.shock_spring_max = blend(a.shock_spring_max, z.shock_spring_max, t);
    b.shock_preload_min = 0;
    b.shock_preload_max = 0.0275f;
    b.shock_compression_base = 800;
    b.shock_rebound_base = c.shock_rebound_base;
    b.swingarm_travel = 0.55f;
    b.shock_ratio = 0.6153846f;
    b.shock_ratio_end = 0.6153846f;
    b.primary_ratio = blend(a.primary_ratio, z.primary_ratio, t);
    b.front_sprocket = front;
    b.rear_sprocket = rear;
    for (int g = 0; g < BIKE_GEARS; g++)
        b.gear_ratios[g] = gears == 6 ? k_six_gears[g] : k_five_gears[g];
    b.engine_inertia = c.engine_inertia;
    b.clutch_stiffness = c.clutch_stiffness;
    b.clutch_damping = c.clutch_damping;
    for (int i = 0; i < BIKE_TORQUE_POINTS; i++) {
        b.closed_torque[i] = blend(a.closed[i], z.closed[i], t);
        b.full_torque[i] = blend(a.full[i], z.full[i], t);
    }
    b.shift_down_rpm = c.shift_down_rpm;
    b.shift_up_rpm = c.shift_up_rpm;
    b.top_rpm = c.top_rpm;
    set3(b.rider_slide_dir, 0, 0.0833333f, 0.0833333f);
    set3(b.rider_pos, 0, 4.5f, 4.12f);
    b.rider_slide_min = -0.6666667f;
    b.rider_slide_max = 0.5f;
    b.rider_mass = c.rider_mass;
    b.frame_model = f.frame;
    b.frame_shape = "@generic_frame.shp";
    b.bike_skin = f.skin;
    b.fork_upper_model = f.fork_upper;
    b.fork_upper_shape = "@generic_fork_upper.shp";
    b.fork_lower_model = f.fork_lower;
    b.fork_lower_shape = "@generic_fork_lower.shp";
    b.swingarm_model = f.swingarm;
    b.swingarm_shape = "@generic_swingarm.shp";
    b.front_wheel_model = "@front_wheel.qm";
    b.front_wheel_shape = "@front_wheel.shp";
    b.rear_wheel_model = "@rear_wheel.qm";
    b.rear_wheel_shape = "@rear_wheel.shp";
    b.wheels_texture = "@wheels.png";
    b.rider_head_model = "@rider_head.qm";
    b.rider_head_texture = "@rider_head.png";
    b.rider_body_model = "@rider_body.qm";
    b.rider_body_fp_model = "@rider_body_fp.qm";
    b.rider_shape = "@generic_rider.shp";
    b.rider_body_texture = "@rider_body.png";
    b.side_plates_model = f.side_plates;
    b.front_plate_model = f.front_plate;
    b.rider_plate_model = "@rider_plate.qm";
    set3(b.head_point, 0, 0.80838f, -0.94337f);
    set3(b.shoulder_points[0], -0.556f, 0.58038f, -0.65451f);
    set3(b.shoulder_points[1], 0.556f, 0.58038f, -0.65451f);
    set3(b.hip_points[0], -0.269f, -0.57089f, 0.67061f);
    set3(b.hip_points[1], 0.269f, -0.57089f, 0.67061f);
    set3(b.grip_points[0], -1.097f, 1.145f, 0.753f);
    set3(b.grip_points[1], 1.097f, 1.145f, 0.753f);
    set3(b.peg_points[0], -0.6f, -0.557f, 0.584f);
    set3(b.peg_points[1], 0.6f, -0.557f, 0.584f);
    for (int l = 0; l < 4; l++)
        b.limb_lengths[l] = k_rider_limbs[l];
    b.rider_figure = g_rider_figure;
    return b;
}

} // namespace

// The rest skeleton, in the bone order of the skinned rider: elbows, shoulders, knees, hips, the hip
// centre; the arms straight out sideways at shoulder height, the legs straight down from the hips,
// each limb as long as the pose solves it.
constexpr float g_rider_figure[RIDER_FIGURE_POINTS][3] = {
    {-(k_figure_shoulder_x + k_rider_limbs[0]), k_figure_shoulder_y, k_figure_z},
    {k_figure_shoulder_x + k_rider_limbs[0], k_figure_shoulder_y, k_figure_z},
    {-k_figure_shoulder_x, k_figure_shoulder_y, k_figure_z},
    {k_figure_shoulder_x, k_figure_shoulder_y, k_figure_z},
    {-k_figure_hip_x, k_figure_hip_y - k_rider_limbs[2], k_figure_z},
    {k_figure_hip_x, k_figure_hip_y - k_rider_limbs[2], k_figure_z},
    {-k_figure_hip_x, k_figure_hip_y, k_figure_z},
    {k_figure_hip_x, k_figure_hip_y, k_figure_z},
    {0, k_figure_hip_y, k_figure_z},
};

namespace {

constexpr BikeInfo k_models[BIKE_MODEL_COUNT] = {
    make_model("crf450(2013)", k_450f, KV_FILES("crf450v2013"), 13, 48, 5),
    make_model("kx450f(2013)", k_450f, KV_FILES("kx450f"), 13, 50, 5),
    make_model("rmz450(2013)", k_450f, KV_FILES("rmz450"), 13, 50, 5),
    make_model("yz450f(2013)", k_450f, KV_FILES("yz450f"), 13, 48, 5),
    make_model("450sxf(2013)", k_450f, KV_FILES("450sxfv2013"), 14, 50, 5),
    make_model("350sxf(2013)", with_350_engine(k_450f, "250f"), KV_FILES("350sxfv2013"), 14, 50, 5),
    make_model("crf450(2011)", k_450f, KV_FILES("crf450"), 13, 48, 5),
    make_model("kx450f(2011)", k_450f, KV_FILES("kx450f"), 13, 50, 5),
    make_model("rmz450(2011)", k_450f, KV_FILES("rmz450"), 13, 50, 5),
    make_model("yz450f(2011)", k_450f, KV_FILES("yz450f"), 13, 48, 5),
    make_model("450sxf(2011)", k_450f, KV_FILES("450sxf"), 14, 52, 5),
    make_model("350sxf(2011)", with_350_engine(k_450f, "450f"), KV_FILES("350sxf"), 14, 50, 5),
    make_model("250sx(2012)", k_250, KV_FILES("250sx"), 13, 48, 5),
    make_model("cr250(2007)", k_250, KV_FILES("cr250"), 13, 49, 5),
    make_model("kx250(2006)", k_250, KV_FILES("kx250"), 13, 51, 5),
    make_model("rm250(2008)", k_250, KV_FILES("rm250"), 13, 50, 5),
    make_model("yz250(2012)", k_250, KV_FILES("yz250"), 14, 50, 5),
    make_model("crf250(2013)", k_250f, KV_FILES("crf250v2010"), 13, 49, 5),
    make_model("kx250f(2013)", k_250f, KV_FILES("kx250fv2013"), 13, 50, 5),
    make_model("rmz250(2013)", k_250f, KV_FILES("rmz250v2010"), 13, 49, 5),
    make_model("yz250f(2013)", k_250f, KV_FILES("yz250fv2010"), 13, 50, 5),
    make_model("250sxf(2013)", k_250f, KV_FILES("250sxfv2013"), 13, 50, 6),
    make_model("crf250(2009)", k_250f, KV_FILES("crf250"), 13, 51, 5),
    make_model("kx250f(2009)", k_250f, KV_FILES("kx250f"), 13, 48, 5),
    make_model("rmz250(2009)", k_250f, KV_FILES("rmz250"), 13, 48, 5),
    make_model("yz250f(2009)", k_250f, KV_FILES("yz250f"), 13, 48, 5),
    make_model("250sxf(2009)", k_250f, KV_FILES("250sxf"), 13, 48, 6),
    make_model("crf250(2008)", k_250f, KV_FILES("crf250"), 13, 51, 5),
    make_model("kx250f(2008)", k_250f, KV_FILES("kx250f"), 13, 48, 5),
    make_model("rmz250(2008)", k_250f, KV_FILES("rmz250"), 13, 48, 5),
    make_model("yz250f(2008)", k_250f, KV_FILES("yz250f"), 13, 48, 5),
    make_model("cr125", k_125, KV_FILES("cr125"), 13, 52, 5),
    make_model("kx125", k_125, KV_FILES("kx125"), 13, 51, 6),
    make_model("rm125", with_top_rpm(k_125, 13750), KV_FILES("rm125"), 12, 50, 6),
    make_model("yz125", k_125, KV_FILES("yz125"), 13, 48, 6),
    make_model("125sx", k_125, KV_FILES("125sx"), 13, 50, 6),
    make_model("crf250(2007)", k_250f, KV_FILES("crf250"), 13, 51, 5),
    make_model("kx250f(2007)", k_250f, KV_FILES("kx250f"), 13, 48, 5),
    make_model("rmz250(2007)", k_250f, KV_FILES("rmz250"), 13, 48, 5),
    make_model("yz250f(2007)", k_250f, KV_FILES("yz250f"), 13, 48, 5),
    make_model("yz250f_se(2006)", k_250f, KV_MODEL_FILES("yz250f", "@yz250f_se.png"), 13, 48, 5),
    make_model("rs50cr", k_50, KV_FILES("cr125"), 12, 55, 6),
    make_model("rs50kx", k_50, KV_FILES("kx125"), 12, 55, 6),
    make_model("rs50rm", with_top_rpm(k_50, 13750), KV_FILES("rm125"), 12, 55, 6),
    make_model("rs50yz", k_50, KV_FILES("yz125"), 12, 55, 6),
};

// Every model can be ridden: gear 0 (first gear) exists.
constexpr bool every_model_has_first_gear()
{
    for (const BikeInfo &b : k_models)
        if (!(b.gear_ratios[0] > 0))
            return false;
    return true;
}
static_assert(every_model_has_first_gear(), "a bike model without a first gear");

} // namespace

const BikeInfo *const g_bike_infos[BIKE_MODEL_COUNT + 1] = {
    &k_models[0],  &k_models[1],  &k_models[2],  &k_models[3],  &k_models[4],  &k_models[5],
    &k_models[6],  &k_models[7],  &k_models[8],  &k_models[9],  &k_models[10], &k_models[11],
    &k_models[12], &k_models[13], &k_models[14], &k_models[15], &k_models[16], &k_models[17],
    &k_models[18], &k_models[19], &k_models[20], &k_models[21], &k_models[22], &k_models[23],
    &k_models[24], &k_models[25], &k_models[26], &k_models[27], &k_models[28], &k_models[29],
    &k_models[30], &k_models[31], &k_models[32], &k_models[33], &k_models[34], &k_models[35],
    &k_models[36], &k_models[37], &k_models[38], &k_models[39], &k_models[40], &k_models[41],
    &k_models[42], &k_models[43], &k_models[44], nullptr,
};

const BikeInfo *bike_info_find(const char *name)
{
    if (!name)
        return nullptr;
    for (int i = 0; g_bike_infos[i]; i++)
        if (strcmp(g_bike_infos[i]->name, name) == 0)
            return g_bike_infos[i];
    return nullptr;
}
