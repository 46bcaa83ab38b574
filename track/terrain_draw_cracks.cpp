// The crack check of the terrain drawing: an unrefined node drawn as part of its parent's fan must not
// touch a refined node of the next level across one of its edges.
#include "platform/wexl_base.h"
#include "track/ground_draw.h"
#include "track/ground_draw_internal.h"

namespace {

const int k_outside[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0}};
bool s_reported;

} // namespace

int terrain_check_cracks(Terrain *t, int level, int p, int q)
{
    const int n = t->detail_level;
    if (terrain_node_refined(t, level, p, q)) {
        if (level == n)
            return 0;
        int found = 0;
        for (int k = 0; k < 4; k++)
            found += terrain_check_cracks(t, level + 1, 2 * p + (k & 1), 2 * q + (k >> 1));
        return found;
    }
    if (level >= n)
        return 0;
    for (const auto &o : k_outside)
        if (terrain_node_refined(t, level + 1, 2 * p + o[0], 2 * q + o[1])) {
            if (!s_reported)
                wexl_log("Found a crack!\n");
            s_reported = true;
            return 1;
        }
    return 0;
}
