// The bikes' and riders' part models, skins and maps for the data folder, and a seed of the model
// reader's fuzz target. Every model stem of the bike table gets its six parts, in each part's own body
// frame (the model point less the body position of the table):
//   <stem>_frame.qm, _fork_upper.qm, _fork_lower.qm, _swingarm.qm, _side_plates.qm, _front_plate.qm
//   <stem>.png (and yz250f_se.png)             the bike skin, in the make's colour, with its plate colours
//   front_wheel.qm, rear_wheel.qm, wheels.png  tyres as tori about the axle, hub and rim
//   rider_head.qm, rider_head.png              a helmet with a visor
//   rider_body.qm, rider_body_fp.qm            the rider skinned on the nine bones of the rider pose
//   rider_plate.qm, rider_body.png             (torso, arms and legs; the first-person body has arms only)
// Skin variants under skins/: crf450v2013-blue-std.png with its parts beside the plain ones
// (crf450v2013_frame-blue.qm ...), crf450v2013-black-std.png with its parts in skins/, and variants of
// the wheels, the rider body and the helmet; normal and specular maps for the crf450v2013 skins and the
// wheels. The computer riders' skins: rider_body-alt1..3.png, rider_head-alt1..3.png, wheels-alt1..2.png
// and <stem>-alt1..2.png for the stems of the roster's bikes (their plain parts serve them). Small
// pictures and coarse meshes keep the folder small; numbers are written with "%.5g".
#include "tools/builder/builder.h"
#include "tools/builder/pictures.h"

#include "bike/bike_info.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

const double k_pi = 3.14159265358979323846;

struct Vertex {
    float p[3], n[3], uv[2];
    int bone; // -1 rigid
};

struct Part {
    float shininess = 24;
    float colour[3] = {0.6f, 0.6f, 0.6f};
    std::vector<Vertex> vertices;
    std::vector<int> triangles;
    int bone = -1; // the bone the next vertices belong to
};

void put(std::string *out, double v)
{
    char text[32];
    snprintf(text, sizeof text, "%.5g", v == 0 ? 0.0 : v);
    if (!out->empty() && out->back() != '\n')
        *out += ' ';
    *out += text;
}

// A file of meshes; with bones > 0 a skinned file whose vertices carry one weight per bone.
std::string qm_file(const std::vector<Part> &parts, int bones)
{
    std::string out = bones > 0 ? "QM2 " + std::to_string(bones) + " rider\n" : "QM1\n";
    for (const Part &m : parts) {
        put(&out, m.shininess);
        put(&out, 1);
        for (float c : m.colour)
            put(&out, c);
        out += ' ' + std::to_string(m.vertices.size()) + ' ' + std::to_string(m.triangles.size() / 3) + '\n';
        for (const Vertex &v : m.vertices) {
            for (float c : v.p)
                put(&out, c);
            for (float c : v.n)
                put(&out, c);
            put(&out, v.uv[0]);
            put(&out, v.uv[1]);
            for (int b = 0; b < bones; b++)
                put(&out, b == v.bone ? 1 : 0);
            out += '\n';
        }
        for (size_t t = 0; t + 2 < m.triangles.size(); t += 3)
            out += std::to_string(m.triangles[t]) + ' ' + std::to_string(m.triangles[t + 1]) + ' ' +
                   std::to_string(m.triangles[t + 2]) + '\n';
    }
    return out;
}

struct V {
    double x, y, z;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(V a, double s) { return {a.x * s, a.y * s, a.z * s}; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V unit(V a)
{
    double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 0 ? a * (1 / l) : V{0, 1, 0};
}

void vertex(Part *m, V p, V n, double u, double v)
{
    m->vertices.push_back(Vertex{{(float)p.x, (float)p.y, (float)p.z}, {(float)n.x, (float)n.y, (float)n.z},
                                 {(float)u, (float)v}, m->bone});
}

// A quad a b c d (counter-clockwise seen from the side the normal points to).
void quad(Part *m, V a, V b, V c, V d, V n)
{
    const int base = (int)m->vertices.size();
    vertex(m, a, n, 0, 0);
    vertex(m, b, n, 1, 0);
    vertex(m, c, n, 1, 1);
    vertex(m, d, n, 0, 1);
    const int tri[6] = {0, 1, 2, 0, 2, 3};
    for (int i : tri)
        m->triangles.push_back(base + i);
}

// An axis-aligned box centred at c with half sizes h, in the frame of the body at origin o.
void box(Part *m, V c, V h, V o = {0, 0, 0})
{
    c = c - o;
    for (int axis = 0; axis < 3; axis++)
        for (int s = -1; s <= 1; s += 2) {
            V n{axis == 0 ? (double)s : 0, axis == 1 ? (double)s : 0, axis == 2 ? (double)s : 0};
            // Two directions across the face with u x v = n.
            V u = axis == 0 ? V{0, 1, 0} : axis == 1 ? V{0, 0, 1} : V{1, 0, 0};
            V v = cross(n, u);
            V hu{u.x * h.x, u.y * h.y, u.z * h.z}, hv{v.x * h.x, v.y * h.y, v.z * h.z};
            V f = c + V{n.x * h.x, n.y * h.y, n.z * h.z};
            quad(m, f - hu - hv, f + hu - hv, f + hu + hv, f - hu + hv, n);
        }
}

// A closed cylinder of radius r from a to b (points in the body frame).
void tube(Part *m, V a, V b, double r, int sides)
{
    const V axis = unit(b - a);
    const V side = unit(cross(axis, std::fabs(axis.x) < 0.9 ? V{1, 0, 0} : V{0, 1, 0}));
    const V up = cross(axis, side);
    const int base = (int)m->vertices.size();
    for (int s = 0; s <= sides; s++) {
        const double t = 2 * k_pi * s / sides;
        const V n = side * std::cos(t) + up * std::sin(t);
        vertex(m, a + n * r, n, (double)s / sides, 0);
        vertex(m, b + n * r, n, (double)s / sides, 1);
    }
    for (int s = 0; s < sides; s++) {
        const int i = base + 2 * s;
        const int tri[6] = {i, i + 2, i + 1, i + 1, i + 2, i + 3};
        m->triangles.insert(m->triangles.end(), tri, tri + 6);
    }
    // End caps as fans.
    for (int end = 0; end < 2; end++) {
        const V c = end ? b : a, n = end ? axis : axis * -1;
        const int centre = (int)m->vertices.size();
        vertex(m, c, n, 0.5, 0.5);
        for (int s = 0; s <= sides; s++) {
            const double t = 2 * k_pi * s / sides;
            vertex(m, c + (side * std::cos(t) + up * std::sin(t)) * r, n, 0.5 + 0.5 * std::cos(t),
                   0.5 + 0.5 * std::sin(t));
        }
        for (int s = 0; s < sides; s++) {
            if (end)
                m->triangles.insert(m->triangles.end(), {centre, centre + 1 + s, centre + 2 + s});
            else
                m->triangles.insert(m->triangles.end(), {centre, centre + 2 + s, centre + 1 + s});
        }
    }
}

// A tyre: a torus of ring radius R and tube radius r about the x axis.
void torus(Part *m, double R, double r, int around, int across)
{
    const int base = (int)m->vertices.size();
    for (int i = 0; i <= around; i++) {
        const double t = 2 * k_pi * i / around;
        for (int k = 0; k <= across; k++) {
            const double f = 2 * k_pi * k / across;
            const V n{std::sin(f), std::cos(f) * std::cos(t), std::cos(f) * std::sin(t)};
            const V c{0, R * std::cos(t), R * std::sin(t)};
            vertex(m, c + n * r, n, (double)i / around * 4, (double)k / across);
        }
    }
    for (int i = 0; i < around; i++)
        for (int k = 0; k < across; k++) {
            const int a = base + i * (across + 1) + k, b = a + across + 1;
            const int tri[6] = {a, a + 1, b, b, a + 1, b + 1};
            m->triangles.insert(m->triangles.end(), tri, tri + 6);
        }
}

V at(const float *p) { return {p[0], p[1], p[2]}; }

Part part(float shininess, float r, float g, float b)
{
    Part m;
    m.shininess = shininess;
    m.colour[0] = r;
    m.colour[1] = g;
    m.colour[2] = b;
    return m;
}

// --- Bike parts (every stem shares the shapes; the skin gives the make its colours) ---

std::string frame_model(const BikeInfo &i)
{
    const V o = at(i.frame_pos);
    Part m = part(24, 0.9f, 0.9f, 0.9f);
    box(&m, {0, 1.75, 3.5}, {0.35, 0.45, 0.55}, o);  // engine
    box(&m, {0, 2.85, 2.9}, {0.45, 0.25, 0.6}, o);   // tank
    box(&m, {0, 3.05, 4.4}, {0.35, 0.1, 1.0}, o);    // seat
    box(&m, {0, 3.0, 5.75}, {0.3, 0.05, 0.55}, o);   // rear fender
    box(&m, {0.5, 2.65, 2.7}, {0.05, 0.3, 0.4}, o);  // shrouds
    box(&m, {-0.5, 2.65, 2.7}, {0.05, 0.3, 0.4}, o);
    tube(&m, at(i.fork_upper_pos) - o, V{0, 1.8, 3.1} - o, 0.12, 6); // down tube
    tube(&m, V{0.3, 1.9, 3.9} - o, V{0.45, 2.6, 5.6} - o, 0.1, 6);   // exhaust
    return qm_file({m}, 0);
}

std::string fork_upper_model(const BikeInfo &i)
{
    const V o = at(i.fork_upper_pos), d = at(i.fork_lower_pos) - o;
    const double s = i.fork_leg_spacing / 2;
    Part m = part(48, 0.8f, 0.8f, 0.85f);
    box(&m, {0, 0, 0}, {s + 0.1, 0.08, 0.2});                          // triple clamp
    const V bar{0, i.grip_points[0][1], i.grip_points[0][2]};
    tube(&m, V{0, 0.1, 0.05}, bar, 0.06, 6);                            // riser
    tube(&m, at(i.grip_points[0]) + V{-0.1, 0, 0}, at(i.grip_points[1]) + V{0.1, 0, 0}, 0.05, 6); // bar
    for (int side = -1; side <= 1; side += 2)
        tube(&m, V{side * s, 0, 0}, V{side * s, 0, 0} + d * 0.9, 0.08, 6); // stanchions
    return qm_file({m}, 0);
}

std::string fork_lower_model(const BikeInfo &i)
{
    const V o = at(i.fork_lower_pos), axle = at(i.front_wheel.pos) - o;
    const V up = unit(at(i.fork_upper_pos) - at(i.fork_lower_pos));
    const double s = i.fork_leg_spacing / 2;
    Part m = part(32, 0.2f, 0.2f, 0.2f);
    for (int side = -1; side <= 1; side += 2)
        tube(&m, V{side * s, axle.y, axle.z}, V{side * s, axle.y, axle.z} + up * 1.3, 0.1, 6);
    tube(&m, V{-s - 0.05, axle.y, axle.z}, V{s + 0.05, axle.y, axle.z}, 0.05, 6);
    box(&m, V{0, axle.y + 1.0, axle.z - 0.1}, {s - 0.1, 0.04, 0.5}); // front fender
    return qm_file({m}, 0);
}

std::string swingarm_model(const BikeInfo &i)
{
    const V o = at(i.swingarm_pos), pivot = at(i.swingarm_pivot) - o, axle = at(i.rear_wheel.pos) - o;
    const double s = i.frame_size[0] / 2;
    Part m = part(32, 0.75f, 0.75f, 0.78f);
    for (int side = -1; side <= 1; side += 2)
        tube(&m, V{side * s, pivot.y, pivot.z}, V{side * s, axle.y, axle.z}, 0.08, 6);
    tube(&m, V{-s, pivot.y, pivot.z}, V{s, pivot.y, pivot.z}, 0.09, 6);
    tube(&m, V{-s - 0.05, axle.y, axle.z}, V{s + 0.05, axle.y, axle.z}, 0.05, 6);
    return qm_file({m}, 0);
}

// The plates carry the number texture over their whole face.
std::string side_plates_model(const BikeInfo &i)
{
    const V o = at(i.frame_pos);
    Part m = part(8, 1, 1, 1);
    for (int side = -1; side <= 1; side += 2) {
        const double x = side * 0.37, y0 = 2.45, y1 = 3.0, z0 = 4.3, z1 = 5.1;
        const V n{(double)side, 0, 0};
        // Seen from outside, the plate's left edge is towards the front on the right side.
        if (side > 0)
            quad(&m, V{x, y0, z0} - o, V{x, y0, z1} - o, V{x, y1, z1} - o, V{x, y1, z0} - o, n);
        else
            quad(&m, V{x, y0, z1} - o, V{x, y0, z0} - o, V{x, y1, z0} - o, V{x, y1, z1} - o, n);
    }
    return qm_file({m}, 0);
}

std::string front_plate_model(const BikeInfo &)
{
    Part m = part(8, 1, 1, 1);
    const double z = -0.25;
    quad(&m, {-0.45, 0.25, z}, {0.45, 0.25, z}, {0.45, 0.95, z}, {-0.45, 0.95, z}, {0, 0, -1});
    return qm_file({m}, 0);
}

std::string wheel_model(const WheelInfo &w)
{
    Part tyre = part(4, 0.25f, 0.25f, 0.25f);
    torus(&tyre, w.ring_radius, w.tube_radius, 24, 8);
    Part hub = part(64, 0.85f, 0.85f, 0.85f);
    tube(&hub, {-0.25, 0, 0}, {0.25, 0, 0}, 0.18, 8);
    for (int k = 0; k < 8; k++) { // spokes
        const double t = 2 * k_pi * k / 8, x = k % 2 ? 0.15 : -0.15;
        tube(&hub, {x, 0.15 * std::cos(t), 0.15 * std::sin(t)},
             {0, (w.ring_radius - w.tube_radius) * std::cos(t), (w.ring_radius - w.tube_radius) * std::sin(t)},
             0.02, 3);
    }
    return qm_file({tyre, hub}, 0);
}

// --- Rider ---

std::string head_model()
{
    Part helmet = part(64, 1, 1, 1);
    const int rings = 8, segments = 12;
    const double r = 0.55;
    const int base = (int)helmet.vertices.size();
    for (int i = 0; i <= rings; i++) {
        const double th = k_pi * i / rings;
        for (int s = 0; s <= segments; s++) {
            const double ph = 2 * k_pi * s / segments;
            const V n{std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
            vertex(&helmet, n * r, n, (double)s / segments, 1 - (double)i / rings);
        }
    }
    for (int i = 0; i < rings; i++)
        for (int s = 0; s < segments; s++) {
            const int a = base + i * (segments + 1) + s, b = a + segments + 1;
            helmet.triangles.insert(helmet.triangles.end(), {a, a + 1, b, b, a + 1, b + 1});
        }
    Part visor = part(96, 0.1f, 0.1f, 0.15f);
    box(&visor, {0, 0.05, -0.5}, {0.3, 0.12, 0.06});
    box(&visor, {0, 0.32, -0.55}, {0.3, 0.03, 0.15}); // peak
    return qm_file({helmet, visor}, 0);
}

// Bones of the rider model: 0/1 forearms, 2/3 upper arms, 4/5 shins, 6/7 thighs, 8 torso; the rest
// joints are the shared rider figure.
V figure(int b) { return at(g_rider_figure[b]); }

void rider_arms(Part *m, const BikeInfo &i)
{
    const double forearm = i.limb_lengths[1];
    for (int side = 0; side < 2; side++) {
        const double dir = side ? 1 : -1;
        const V shoulder = figure(2 + side), elbow = figure(side);
        m->bone = 2 + side;
        tube(m, shoulder, elbow, 0.17, 6);
        m->bone = side;
        tube(m, elbow, elbow + V{dir * forearm, 0, 0}, 0.14, 6);
        box(m, elbow + V{dir * (forearm + 0.08), 0, 0}, {0.09, 0.1, 0.1}); // glove
    }
}

std::string rider_body_model(const BikeInfo &i, bool first_person)
{
    Part m = part(16, 1, 1, 1);
    rider_arms(&m, i);
    if (!first_person) {
        const double shin = i.limb_lengths[3];
        m.bone = 8;
        const V hip = figure(8);
        box(&m, V{0, (hip.y + figure(2).y) / 2, 0.01}, {0.45, (figure(2).y - hip.y) / 2 + 0.1, 0.3});
        for (int side = 0; side < 2; side++) {
            const V h = figure(6 + side), knee = figure(4 + side);
            m.bone = 6 + side;
            tube(&m, h, knee, 0.22, 6);
            m.bone = 4 + side;
            tube(&m, knee, knee - V{0, shin, 0}, 0.18, 6);
            box(&m, knee - V{0, shin - 0.1, 0.15}, {0.15, 0.12, 0.3}); // boot
        }
    }
    return qm_file({m}, 9);
}

std::string rider_plate_model()
{
    Part m = part(8, 1, 1, 1);
    m.bone = 8;
    quad(&m, {0.3, -0.3, 0.32}, {-0.3, -0.3, 0.32}, {-0.3, 0.5, 0.32}, {0.3, 0.5, 0.32}, {0, 0, 1});
    return qm_file({m}, 9);
}

// --- Pictures ---

struct Rgb {
    int r, g, b;
};

// A w x w skin: the base colour with a white band and a darker lower third.
std::vector<unsigned char> skin_pixels(int w, Rgb base, Rgb band)
{
    std::vector<unsigned char> px;
    for (int y = 0; y < w; y++)
        for (int x = 0; x < w; x++) {
            Rgb c = base;
            if (y >= w * 2 / 5 && y < w * 3 / 5)
                c = band;
            else if (y >= w * 3 / 4)
                c = Rgb{base.r / 2, base.g / 2, base.b / 2};
            if ((x + y) % 8 == 0) // a fine diagonal so the texture is visibly mapped
                c = Rgb{(c.r + 255) / 2, (c.g + 255) / 2, (c.b + 255) / 2};
            px.push_back((unsigned char)c.r);
            px.push_back((unsigned char)c.g);
            px.push_back((unsigned char)c.b);
        }
    return px;
}

// A normal map of gentle ridges, and a specular map brighter on the band.
std::vector<unsigned char> normal_pixels(int w)
{
    std::vector<unsigned char> px;
    for (int y = 0; y < w; y++)
        for (int x = 0; x < w; x++) {
            const int tilt = (x % 4 == 0) ? 40 : (x % 4 == 2) ? -40 : 0;
            px.push_back((unsigned char)(128 + tilt));
            px.push_back(128);
            px.push_back(250);
        }
    return px;
}

std::vector<unsigned char> specular_pixels(int w)
{
    std::vector<unsigned char> px;
    for (int y = 0; y < w; y++)
        for (int x = 0; x < w; x++) {
            const unsigned char v = (unsigned char)(y >= w * 2 / 5 && y < w * 3 / 5 ? 230 : 90);
            px.insert(px.end(), {v, v, v});
        }
    return px;
}

struct Make {
    const char *prefix;
    Rgb colour;
    const char *plate; // the skin's info text with its plate colours
};

// The make's colours by the stem's leading letters; the default white plate with black digits when
// the make has no plate colours of its own.
const Make &make_of(const std::string &stem)
{
    static const Make makes[] = {
        {"crf", {200, 20, 20}, "[numberbackground:1,1,1][numberforeground:0,0,0]"},
        {"cr", {200, 20, 20}, "[numberbackground:1,1,1][numberforeground:0,0,0]"},
        {"kx", {60, 180, 40}, "[numberbackground:1,1,1][numberforeground:0,0,0]"},
        {"rm", {240, 210, 20}, "[numberbackground:0,0,0][numberforeground:1,1,0]"},
        {"yz", {30, 60, 200}, "[numberbackground:0,0,0][numberforeground:1,1,1]"},
        {"", {240, 120, 0}, "[numberbackground:1,1,1][numberforeground:1,0.5,0]"}, // the "sx" models
    };
    for (const Make &m : makes)
        if (stem.compare(0, strlen(m.prefix), m.prefix) == 0)
            return m;
    return makes[5];
}

// "@<stem>_frame.qm" gives <stem>.
std::string stem_of(const BikeInfo &i)
{
    std::string frame = i.frame_model + 1;
    return frame.substr(0, frame.size() - strlen("_frame.qm"));
}

bool write_png(const BuilderContext &ctx, const std::string &name, int w, const std::vector<unsigned char> &px,
               const std::string &info = "")
{
    std::vector<BuilderPngText> texts;
    if (!info.empty())
        texts.push_back({"Comment", info});
    const std::string png = builder_png_bytes(w, w, 3, px, texts);
    return !png.empty() && builder_write_file(ctx, name, png.data(), png.size());
}

// The six bike parts of a stem, named "<folder><stem>_<part><variant>.qm".
bool write_bike_parts(const BuilderContext &ctx, const BikeInfo &i, const std::string &folder,
                      const std::string &variant)
{
    const std::string stem = stem_of(i);
    const struct {
        const char *part;
        std::string text;
    } parts[] = {
        {"_frame", frame_model(i)},         {"_fork_upper", fork_upper_model(i)},
        {"_fork_lower", fork_lower_model(i)}, {"_swingarm", swingarm_model(i)},
        {"_side_plates", side_plates_model(i)}, {"_front_plate", front_plate_model(i)},
    };
    for (const auto &p : parts)
        if (!builder_write_text(ctx, folder + stem + p.part + variant + ".qm", p.text))
            return false;
    return true;
}

// The skins the computer riders' roster names, each a variation of its plain skin's colours.
bool write_roster_skins(const BuilderContext &ctx, int w)
{
    const Rgb shades[3] = {{230, 120, 20}, {20, 150, 170}, {120, 30, 160}};
    bool ok = true;
    for (int n = 1; n <= 3 && ok; n++) {
        const std::string alt = "-alt" + std::to_string(n) + ".png";
        const Rgb &c = shades[n - 1];
        ok = write_png(ctx, "rider_body" + alt, w, skin_pixels(w, c, {250, 250, 250})) &&
             write_png(ctx, "rider_head" + alt, w, skin_pixels(w, {245, 245, 245}, c));
        if (n <= 2)
            ok = ok && write_png(ctx, "wheels" + alt, w, skin_pixels(w, {40, 40, 40}, c));
    }
    for (const char *stem : {"kx125", "yz125", "cr125", "rm125", "crf250", "kx250f", "rmz250", "yz250f"}) {
        const Make &m = make_of(stem);
        for (int n = 1; n <= 2 && ok; n++)
            ok = write_png(ctx, std::string(stem) + "-alt" + std::to_string(n) + ".png", w,
                           skin_pixels(w, m.colour, shades[n - 1]), m.plate);
    }
    return ok;
}

} // namespace

bool build_bike_models(const BuilderContext &ctx)
{
    const int w = 32;
    const BikeInfo &first = *g_bike_infos[0];
    std::set<std::string> stems;
    std::set<std::string> skins;
    for (int k = 0; g_bike_infos[k]; k++) {
        const BikeInfo &i = *g_bike_infos[k];
        const std::string stem = stem_of(i);
        if (stems.insert(stem).second && !write_bike_parts(ctx, i, "", ""))
            return false;
        const std::string skin = i.bike_skin + 1;
        if (!skins.insert(skin).second)
            continue;
        const Make &m = make_of(stem);
        const Rgb band = skin == "yz250f_se.png" ? Rgb{20, 20, 20} : Rgb{250, 250, 250};
        if (!write_png(ctx, skin, w, skin_pixels(w, m.colour, band), m.plate))
            return false;
    }

    // Variants of the newest model: blue with its parts beside the plain ones, black with its parts in
    // the skins folder.
    bool ok = write_bike_parts(ctx, first, "", "-blue") && write_bike_parts(ctx, first, "skins/", "-black");
    ok = ok && write_png(ctx, "skins/crf450v2013-blue-std.png", w, skin_pixels(w, {20, 40, 160}, {250, 250, 250}),
                         "[numberbackground:0,0,0.6][numberforeground:1,1,1]");
    ok = ok && write_png(ctx, "skins/crf450v2013-black-std.png", w, skin_pixels(w, {25, 25, 25}, {200, 20, 20}),
                         "[numberbackground:0,0,0][numberforeground:1,0,0]");
    ok = ok && write_png(ctx, "crf450v2013_norm.png", 16, normal_pixels(16)) &&
         write_png(ctx, "crf450v2013_spec.png", 16, specular_pixels(16)) &&
         write_png(ctx, "crf450v2013-blue_norm.png", 16, normal_pixels(16));

    // Wheels, helmet and rider, each with one variant.
    const std::string front = wheel_model(first.front_wheel), rear = wheel_model(first.rear_wheel);
    const std::string head = head_model(), body = rider_body_model(first, false);
    const std::string body_fp = rider_body_model(first, true), plate = rider_plate_model();
    for (const char *v : {"", "-gold"})
        ok = ok && builder_write_text(ctx, std::string("front_wheel") + v + ".qm", front) &&
             builder_write_text(ctx, std::string("rear_wheel") + v + ".qm", rear);
    for (const char *v : {"", "-red"})
        ok = ok && builder_write_text(ctx, std::string("rider_head") + v + ".qm", head);
    for (const char *v : {"", "-black"})
        ok = ok && builder_write_text(ctx, std::string("rider_body") + v + ".qm", body) &&
             builder_write_text(ctx, std::string("rider_body_fp") + v + ".qm", body_fp) &&
             builder_write_text(ctx, std::string("rider_plate") + v + ".qm", plate);
    ok = ok && write_png(ctx, "wheels.png", w, skin_pixels(w, {40, 40, 40}, {120, 120, 120})) &&
         write_png(ctx, "wheels_norm.png", 16, normal_pixels(16)) &&
         write_png(ctx, "wheels_spec.png", 16, specular_pixels(16)) &&
         write_png(ctx, "skins/wheels-gold-std.png", w, skin_pixels(w, {40, 40, 40}, {220, 180, 40}));
    ok = ok && write_png(ctx, "rider_head.png", w, skin_pixels(w, {245, 245, 245}, {200, 20, 20})) &&
         write_png(ctx, "skins/rider_head-red-std.png", w, skin_pixels(w, {200, 20, 20}, {250, 250, 250}));
    ok = ok && write_png(ctx, "rider_body.png", w, skin_pixels(w, {30, 60, 200}, {250, 250, 250})) &&
         write_png(ctx, "skins/rider_body-black-std.png", w, skin_pixels(w, {25, 25, 25}, {240, 120, 0}));
    ok = ok && write_roster_skins(ctx, w);
    return ok && builder_write_seed(ctx, "qm", "rider_body.qm", body.data(), body.size()) &&
           builder_write_seed(ctx, "qm", "front_wheel.qm", front.data(), front.size());
}
