// The collision shapes of the data folder, and the seeds of the ".shp" reader's fuzz target:
//   generic_frame.shp ... generic_rider.shp  the seven shapes every bike model uses (their digest is
//                                            k_fixed_shapes_digest_hex in track/shape_fixed_files.cpp)
//   startgate.shp                            the starting gate's panel
//   shapes/rock.shp, shapes/post.shp         the sample track's statues
// Each point sits on the body that carries the shape, in that body's frame: the bike's bodies at rest
// are the model's own axes moved to the body positions of the model table, so a point is the model
// point less the body position. Written with the C locale's "%.6g" from float arithmetic alone (no
// library trigonometry), so the files and their digest are the same on every machine.
#include "tools/builder/builder.h"

#include "bike/bike_info.h"
#include "track/shape_file.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Surface {
    float friction, spring, damping;
};
// Hard parts of the bike, the tyres (as stiff as a fully compressed tyre), the rider, track objects.
const Surface k_metal = {0.6f, 10000, 1000};
const Surface k_tyre = {1.0f, 25000, 2500};
const Surface k_rider = {0.8f, 5000, 500};
const Surface k_object = {0.5f, 20000, 2000};
const Surface k_rock = {0.7f, 20000, 2000};

struct Shape {
    std::vector<ShapePoint> points;
    void add(float x, float y, float z, float radius, const Surface &s)
    {
        points.push_back(ShapePoint{x, y, z, radius, s.friction, s.spring, s.damping});
    }
    void add(const float *p, float radius, const Surface &s) { add(p[0], p[1], p[2], radius, s); }
};

std::string shape_text(const Shape &shape)
{
    std::string out = std::to_string(shape.points.size()) + "\n";
    for (const ShapePoint &p : shape.points) {
        const float v[7] = {p.x, p.y, p.z, p.radius, p.friction, p.spring, p.damping};
        for (int i = 0; i < 7; i++) {
            // -0 (a zero times a negative length) is written as 0.
            char number[32];
            snprintf(number, sizeof number, "%.6g", v[i] == 0 ? 0.0 : (double)v[i]);
            out += number;
            out += i == 6 ? '\n' : ' ';
        }
    }
    return out;
}

// Engine, tank, seat, radiator shrouds and foot pegs.
Shape frame_shape(const BikeInfo &b)
{
    Shape s;
    s.add(0, -0.25f, 0, 0.5f, k_metal);
    s.add(0, 0.45f, -0.45f, 0.4f, k_metal);
    s.add(0, 0.55f, 0.75f, 0.35f, k_metal);
    s.add(-0.4f, 0.3f, -0.6f, 0.25f, k_metal);
    s.add(0.4f, 0.3f, -0.6f, 0.25f, k_metal);
    for (const float *peg : b.peg_points)
        s.add(peg, 0.15f, k_metal);
    return s;
}

// The triple clamp, the tops of the fork legs half way down to the fork lower body, and the handlebar
// from grip to grip.
Shape fork_upper_shape(const BikeInfo &b)
{
    Shape s;
    s.add(0, 0, 0, 0.3f, k_metal);
    const float half = b.fork_leg_spacing * 0.5f;
    float down[3];
    for (int k = 0; k < 3; k++)
        down[k] = (b.fork_lower_pos[k] - b.fork_upper_pos[k]) * 0.5f;
    for (float side : {-half, half}) {
        s.add(side, 0, 0, 0.2f, k_metal);
        s.add(side, down[1], down[2], 0.2f, k_metal);
    }
    const float *left = b.grip_points[0], *right = b.grip_points[1];
    for (int i = 0; i <= 4; i++) {
        float t = 0.25f * (float)i;
        s.add(left[0] + t * (right[0] - left[0]), left[1] + t * (right[1] - left[1]),
              left[2] + t * (right[2] - left[2]), 0.15f, k_metal);
    }
    return s;
}

// Both fork legs from the fork lower body down to the front axle.
Shape fork_lower_shape(const BikeInfo &b)
{
    Shape s;
    const float half = b.fork_leg_spacing * 0.5f;
    float axle[3];
    for (int k = 0; k < 3; k++)
        axle[k] = b.front_wheel.pos[k] - b.fork_lower_pos[k];
    for (float side : {-half, half})
        for (int i = 0; i <= 2; i++) {
            float t = 0.5f * (float)i;
            s.add(side, t * axle[1], t * axle[2], 0.18f, k_metal);
        }
    return s;
}

// Both arms from the pivot to the rear axle, as wide apart as the frame.
Shape swingarm_shape(const BikeInfo &b)
{
    Shape s;
    const float half = b.frame_size[0] * 0.5f;
    float pivot[3], axle[3];
    for (int k = 0; k < 3; k++) {
        pivot[k] = b.swingarm_pivot[k] - b.swingarm_pos[k];
        axle[k] = b.rear_wheel.pos[k] - b.swingarm_pos[k];
    }
    for (float side : {-half, half})
        for (int i = 0; i <= 2; i++) {
            float t = 0.5f * (float)i;
            s.add(side, pivot[1] + t * (axle[1] - pivot[1]), pivot[2] + t * (axle[2] - pivot[2]), 0.18f, k_metal);
        }
    return s;
}

// Twelve spheres of the tube's radius round the ring, in the wheel plane (the axle is x).
Shape wheel_shape(const WheelInfo &w)
{
    static const float k_circle[12][2] = {
        {1, 0},          {0.8660254f, 0.5f},   {0.5f, 0.8660254f},   {0, 1},
        {-0.5f, 0.8660254f}, {-0.8660254f, 0.5f}, {-1, 0},           {-0.8660254f, -0.5f},
        {-0.5f, -0.8660254f}, {0, -1},         {0.5f, -0.8660254f},  {0.8660254f, -0.5f},
    };
    Shape s;
    for (const float *c : k_circle)
        s.add(0, w.ring_radius * c[1], w.ring_radius * c[0], w.tube_radius, k_tyre);
    return s;
}

// Helmet at the head point, shoulders, chest and hips, in the rider body's frame.
Shape rider_shape(const BikeInfo &b)
{
    Shape s;
    s.add(b.head_point, 0.45f, k_rider);
    for (const float *p : b.shoulder_points)
        s.add(p, 0.3f, k_rider);
    float chest[3];
    for (int k = 0; k < 3; k++)
        chest[k] = 0.25f * (b.shoulder_points[0][k] + b.shoulder_points[1][k] + b.hip_points[0][k] +
                            b.hip_points[1][k]);
    s.add(chest, 0.4f, k_rider);
    for (const float *p : b.hip_points)
        s.add(p, 0.35f, k_rider);
    return s;
}

// The gate's panel across one start place (places are 6 ft apart): two rows of six, placed where the
// panel stands before the drop, 2.7 ft behind the statue's foot and half a foot clear of a waiting
// rider's front tyre, and turned into the statue's frame (the pose of a fallen gate, below the ground;
// the race tick swings it up by 33.75 degrees while the gate stands).
Shape start_gate_shape()
{
    Shape s;
    for (float y : {0.4f, 1.2f})
        for (int i = 0; i < 6; i++) {
            float py = y, pz = 2.7f;
            start_gate_fallen(&py, &pz);
            s.add(-2.5f + (float)i, py, pz, 0.45f, k_object);
        }
    return s;
}

// The sample statues: the lit box with its lamp (models/sample_rigid.qm), and the base with its dome
// (models/sample_chrome.qm).
Shape rock_shape()
{
    Shape s;
    s.add(-0.35f, 0.5f, 0, 0.45f, k_rock);
    s.add(0.35f, 0.5f, 0, 0.45f, k_rock);
    s.add(0, 1.1f, 0, 0.12f, k_rock);
    return s;
}

Shape post_shape()
{
    Shape s;
    s.add(0, 0.2f, 0, 0.8f, k_object);
    for (float x : {-0.75f, 0.75f})
        for (float z : {-0.75f, 0.75f})
            s.add(x, 0.1f, z, 0.25f, k_object);
    return s;
}

// Writes one shape and reads it back through the program's reader.
bool write_shape(const BuilderContext &ctx, const char *game_name, const Shape &shape)
{
    const std::string relative = game_name + 1; // without the "@"
    if (!builder_write_text(ctx, relative, shape_text(shape)))
        return false;
    const std::string path = ctx.game_dir + "/" + relative;
    CollisionShape *back = shape_read(path.c_str());
    bool ok = back && back->count == (int)shape.points.size() && back->radius > 0;
    shape_free_copy(back);
    if (!ok)
        fprintf(stderr, "kv_build_data: %s does not read back\n", path.c_str());
    return ok;
}

bool write_seeds(const BuilderContext &ctx, const std::string &frame_text)
{
    struct Seed {
        const char *name;
        std::string bytes;
    } seeds[] = {
        {"frame", frame_text},
        {"frame_gz", builder_gzip(frame_text)},
        {"two_points", "2\n0 0 0 0.5 1 1000 100\n0 1 0 0.25 0.8 2000 50\n"},
        {"empty", "0\n"},
        {"negative", "-1\n0 0 0 1 1 1 1\n"},
        {"too_many", "4097\n0 0 0 1 1 1 1\n"},
        {"declares_more", "4096\n0 0 0 1 1 1 1\n"},
        {"cut_short", "1\n0 0 0 0.5 1 1000"},
        {"huge_number", "1\n1e99 0 0 1 1 1 1\n"},
        {"negative_radius", "1\n0 0 0 -1 1 1 1\n"},
        {"comment_like", "# not a count\n1 0 0 0 1 1 1 1\n"},
    };
    for (const Seed &s : seeds)
        if (!builder_write_seed(ctx, "shp", s.name, s.bytes.data(), s.bytes.size()))
            return false;
    return true;
}

} // namespace

bool build_shapes(const BuilderContext &ctx)
{
    const BikeInfo &b = *g_bike_infos[0]; // every model shares the part geometry
    const Shape fixed[BIKE_FIXED_SHAPE_COUNT] = {
        frame_shape(b),           fork_upper_shape(b),       fork_lower_shape(b), swingarm_shape(b),
        wheel_shape(b.front_wheel), wheel_shape(b.rear_wheel), rider_shape(b),
    };
    for (int i = 0; i < BIKE_FIXED_SHAPE_COUNT; i++)
        if (!write_shape(ctx, g_fixed_shape_names[i], fixed[i]))
            return false;
    return write_shape(ctx, "@startgate.shp", start_gate_shape()) &&
           write_shape(ctx, "@shapes/rock.shp", rock_shape()) && write_shape(ctx, "@shapes/post.shp", post_shape()) &&
           write_seeds(ctx, shape_text(fixed[0]));
}
