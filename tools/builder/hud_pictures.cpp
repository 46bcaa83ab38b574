// The HUD's pictures: the tachometer dial "tach.png" (0 to 16000 rpm over 270 degrees, 8000 rpm
// straight up, the red zone from 12000), the gear digits "shifter.png" (a 3 x 3 grid of cells, gear
// index g in column g mod 3 and row g div 3, showing g + 1) and the pit board "pitboard.png" (a white
// board on a pole, the board over rows 0.1875 to 0.875 where the HUD takes it). All are 256 x 256 RGBA,
// row 0 at the top, drawn with anti-aliased strokes from the digit shapes below.
#include "tools/builder/builder.h"
#include "tools/builder/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int k_side = 256;
const double k_pi = 3.14159265358979323846;

struct Point {
    double x, y;
};
typedef std::vector<Point> Stroke;

// Shapes in a box 1 wide and 2 tall, y down; each a list of polylines.
std::vector<Stroke> shape(char c)
{
    switch (c) {
    case '0': return {{{0.2, 0}, {0.8, 0}, {1, 0.25}, {1, 1.75}, {0.8, 2}, {0.2, 2}, {0, 1.75}, {0, 0.25}, {0.2, 0}}};
    case '1': return {{{0.15, 0.45}, {0.55, 0}, {0.55, 2}}, {{0.15, 2}, {0.95, 2}}};
    case '2': return {{{0, 0.35}, {0.25, 0}, {0.75, 0}, {1, 0.3}, {1, 0.8}, {0, 2}, {1, 2}}};
    case '3':
        return {{{0, 0.25}, {0.2, 0}, {0.8, 0}, {1, 0.25}, {1, 0.75}, {0.8, 1}, {0.3, 1}},
                {{0.8, 1}, {1, 1.25}, {1, 1.75}, {0.8, 2}, {0.2, 2}, {0, 1.75}}};
    case '4': return {{{0.75, 2}, {0.75, 0}, {0, 1.4}, {1, 1.4}}};
    case '5': return {{{1, 0}, {0, 0}, {0, 0.9}, {0.7, 0.9}, {1, 1.2}, {1, 1.7}, {0.7, 2}, {0, 2}}};
    case '6':
        return {{{0.9, 0}, {0.3, 0}, {0, 0.4}, {0, 1.7}, {0.3, 2}, {0.7, 2}, {1, 1.7}, {1, 1.25}, {0.7, 0.95},
                 {0, 0.95}}};
    case '7': return {{{0, 0}, {1, 0}, {0.35, 2}}};
    case '8':
        return {{{0.2, 0}, {0.8, 0}, {1, 0.2}, {1, 0.75}, {0.8, 0.95}, {0.2, 0.95}, {0, 0.75}, {0, 0.2}, {0.2, 0}},
                {{0.2, 0.95}, {0, 1.15}, {0, 1.8}, {0.2, 2}, {0.8, 2}, {1, 1.8}, {1, 1.15}, {0.8, 0.95}}};
    case '9':
        return {{{0.1, 2}, {0.7, 2}, {1, 1.6}, {1, 0.3}, {0.7, 0}, {0.3, 0}, {0, 0.3}, {0, 0.75}, {0.3, 1.05},
                 {1, 1.05}}};
    case 'R': return {{{0, 2}, {0, 0}, {0.7, 0}, {1, 0.3}, {1, 0.7}, {0.7, 1}, {0, 1}}, {{0.45, 1}, {1, 2}}};
    case 'P': return {{{0, 2}, {0, 0}, {0.7, 0}, {1, 0.3}, {1, 0.7}, {0.7, 1}, {0, 1}}};
    case 'M': return {{{0, 2}, {0, 0}, {0.5, 1.1}, {1, 0}, {1, 2}}};
    case 'x': return {{{0, 0.9}, {0.8, 2}}, {{0.8, 0.9}, {0, 2}}};
    default: return {};
    }
}

struct Canvas {
    std::vector<double> px = std::vector<double>((size_t)k_side * k_side * 4, 0.0); // premultiplied

    // Paints colour over the pixel with the given coverage (0..1).
    void over(int x, int y, const double c[4], double coverage)
    {
        if (x < 0 || y < 0 || x >= k_side || y >= k_side || coverage <= 0)
            return;
        const double a = c[3] * std::min(coverage, 1.0);
        double *p = &px[((size_t)y * k_side + x) * 4];
        for (int i = 0; i < 3; i++)
            p[i] = c[i] * a + p[i] * (1 - a);
        p[3] = a + p[3] * (1 - a);
    }
    // Every pixel whose centre lies within the bounding box, with the coverage given by a signed
    // distance (negative inside) through a one-pixel ramp.
    template <typename Distance> void fill(double x0, double y0, double x1, double y1, const double c[4], Distance d)
    {
        for (int y = std::max(0, (int)std::floor(y0) - 1); y <= std::min(k_side - 1, (int)std::ceil(y1) + 1); y++)
            for (int x = std::max(0, (int)std::floor(x0) - 1); x <= std::min(k_side - 1, (int)std::ceil(x1) + 1); x++)
                over(x, y, c, 0.5 - d(x + 0.5, y + 0.5));
    }
    void segment(Point a, Point b, double width, const double c[4])
    {
        const double r = width / 2;
        fill(std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r, std::max(a.y, b.y) + r, c,
             [&](double x, double y) {
                 const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
                 double t = l2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / l2 : 0;
                 t = std::max(0.0, std::min(1.0, t));
                 return std::hypot(x - a.x - t * dx, y - a.y - t * dy) - r;
             });
    }
    // A ring between radii r0 and r1 about (cx, cy), over the clockwise angles from straight up
    // between f0 and f1 (radians).
    void ring(double cx, double cy, double r0, double r1, double f0, double f1, const double c[4])
    {
        fill(cx - r1, cy - r1, cx + r1, cy + r1, c, [&](double x, double y) {
            const double dx = x - cx, dy = y - cy, r = std::hypot(dx, dy);
            const double f = std::atan2(dx, -dy);
            const double radial = std::max(r0 - r, r - r1);
            const double mid = (f0 + f1) / 2, half = (f1 - f0) / 2;
            const double angular = (std::fabs(f - mid) - half) * std::max(r, 1.0);
            return std::max(radial, angular);
        });
    }
    void rounded_box(double x0, double y0, double x1, double y1, double radius, const double c[4])
    {
        fill(x0, y0, x1, y1, c, [&](double x, double y) {
            const double qx = std::fabs(x - (x0 + x1) / 2) - ((x1 - x0) / 2 - radius);
            const double qy = std::fabs(y - (y0 + y1) / 2) - ((y1 - y0) / 2 - radius);
            return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
        });
    }
    // A text of shapes, each h tall (h/2 wide, h/4 apart), centred on (cx, cy).
    void text(const char *s, double cx, double cy, double h, double width, const double c[4])
    {
        const int n = (int)std::string(s).size();
        const double advance = h * 0.75, total = n * advance - h * 0.25;
        double x = cx - total / 2;
        for (int i = 0; i < n; i++, x += advance)
            for (const Stroke &st : shape(s[i]))
                for (size_t k = 1; k < st.size(); k++)
                    segment({x + st[k - 1].x * h / 2, cy - h / 2 + st[k - 1].y * h / 2},
                            {x + st[k].x * h / 2, cy - h / 2 + st[k].y * h / 2}, width, c);
    }
    std::string png() const
    {
        std::vector<unsigned char> out((size_t)k_side * k_side * 4);
        for (size_t i = 0; i < (size_t)k_side * k_side; i++) {
            const double a = px[i * 4 + 3];
            for (int k = 0; k < 3; k++)
                out[i * 4 + k] = (unsigned char)std::lround(a > 0 ? std::min(1.0, px[i * 4 + k] / a) * 255 : 0);
            out[i * 4 + 3] = (unsigned char)std::lround(std::min(1.0, a) * 255);
        }
        return builder_png_bytes(k_side, k_side, 4, out);
    }
};

// The clockwise angle from straight up at which the needle stands for rpm.
double rpm_angle(double rpm)
{
    return (rpm * 0.000046875 - 0.375) * 2 * k_pi;
}

std::string tach_picture()
{
    Canvas c;
    const double cx = k_side / 2.0, cy = k_side / 2.0, R = k_side / 2.0;
    const double rim[4] = {0.55, 0.57, 0.6, 1}, face[4] = {0.07, 0.07, 0.09, 0.92}, white[4] = {0.95, 0.95, 0.95, 1};
    const double red[4] = {0.9, 0.1, 0.08, 1}, dim[4] = {0.6, 0.6, 0.62, 1};
    c.ring(cx, cy, 0, R - 0.5, -k_pi, k_pi, rim);
    c.ring(cx, cy, 0, R * 0.94, -k_pi, k_pi, face);
    c.ring(cx, cy, R * 0.93, R * 0.95, -k_pi, k_pi, dim);
    // The red zone's band along the rim.
    c.ring(cx, cy, R * 0.84, R * 0.92, rpm_angle(12000), rpm_angle(16000), red);
    for (int rpm = 0; rpm <= 16000; rpm += 500) {
        const double f = rpm_angle(rpm), s = std::sin(f), k = -std::cos(f);
        const bool major = rpm % 1000 == 0;
        const double r0 = major ? 0.76 : 0.84, r1 = 0.92;
        c.segment({cx + s * R * r0, cy + k * R * r0}, {cx + s * R * r1, cy + k * R * r1}, major ? 4.0 : 2.0, white);
        if (rpm % 2000 == 0) {
            char label[8];
            snprintf(label, sizeof label, "%d", rpm / 1000);
            c.text(label, cx + s * R * 0.62, cy + k * R * 0.62, R * 0.16, 3.0, rpm >= 12000 ? red : white);
        }
    }
    c.text("RPM", cx, cy + R * 0.52, R * 0.09, 2.0, dim);
    c.text("x1000", cx, cy + R * 0.68, R * 0.07, 1.6, dim);
    // The hub the gear digit sits on.
    const double hub[4] = {0.16, 0.16, 0.18, 1};
    c.ring(cx, cy, 0, R * 0.3, -k_pi, k_pi, hub);
    return c.png();
}

std::string shifter_picture()
{
    Canvas c;
    const double cell = k_side / 3.0;
    const double panel[4] = {0.05, 0.05, 0.06, 0.85}, digit[4] = {1.0, 0.78, 0.15, 1};
    for (int g = 0; g < 9; g++) {
        const double x0 = (g % 3) * cell, y0 = (g / 3) * cell;
        c.rounded_box(x0 + cell * 0.18, y0 + cell * 0.12, x0 + cell * 0.82, y0 + cell * 0.88, cell * 0.12, panel);
        const char label[2] = {(char)('1' + g), 0};
        c.text(label, x0 + cell / 2, y0 + cell / 2, cell * 0.56, 6.0, digit);
    }
    return c.png();
}

std::string pitboard_picture()
{
    Canvas c;
    const double S = k_side;
    const double pole[4] = {0.35, 0.33, 0.3, 1}, frame[4] = {0.1, 0.1, 0.12, 1}, board[4] = {0.96, 0.96, 0.92, 1};
    const double stripe[4] = {0.95, 0.75, 0.1, 1};
    c.rounded_box(S * 0.47, S * 0.6, S * 0.55, S * 0.875, 3, pole);
    c.rounded_box(S * 0.14, S * 0.2, S * 0.98, S * 0.8, 10, frame);
    c.rounded_box(S * 0.16, S * 0.22, S * 0.96, S * 0.78, 7, board);
    // A band across the top that the rider's number sits under.
    c.rounded_box(S * 0.16, S * 0.22, S * 0.96, S * 0.25, 2, stripe);
    return c.png();
}

} // namespace

bool build_hud_pictures(const BuilderContext &ctx)
{
    const struct {
        const char *name;
        std::string bytes;
    } files[] = {{"tach.png", tach_picture()}, {"shifter.png", shifter_picture()}, {"pitboard.png", pitboard_picture()}};
    for (const auto &f : files)
        if (f.bytes.empty() || !builder_write_text(ctx, f.name, f.bytes)) {
            fprintf(stderr, "kv_build_data: cannot write %s\n", f.name);
            return false;
        }
    return true;
}
