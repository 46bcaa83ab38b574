// Tile painting: a cell takes a tile and its neighbours take the transition tiles whose corners fit.
#include "track/terrain.h"

namespace {

// Sets one tilemap cell and then refits the eight cells around it. tile_paint gives each neighbour
// the corners it shares with the painted cell; tile_fit_transition puts the new type at those
// corners of the neighbour's current tile and searches the tile words for an exact match. The
// terrain's tile words must therefore be filled in before painting.
inline int tiles_side(const Terrain *t)
{
    return terrain_tiles_side(t->detail_level);
}

inline int inside_tilemap(const Terrain *t, int i, int k)
{
    return i >= 0 && k >= 0 && i < tiles_side(t) && k < tiles_side(t);
}

// Clamping makes a read outside the map return the nearest edge cell; writers test inside_tilemap
// first, or they would change that edge cell.
inline size_t cell_index(const Terrain *t, int i, int k)
{
    int top = tiles_side(t) - 1;
    i = i < 0 ? 0 : (i > top ? top : i);
    k = k < 0 ? 0 : (k > top ? top : k);
    return (size_t)i + ((size_t)k << t->detail_level);
}

} // namespace

// A set corner bit picks type b, a clear one type a: with a = 1, b = 2 and just
// CORNER_HIGH_X_LOW_Z set, types becomes {1, 2, 1, 1}.
void tile_word_corners(int word, int types[4])
{
    unsigned w = (unsigned)word;
    int a = (int)((w >> 16) & 255u), b = (int)((w >> 8) & 255u);
    static const int k_bits[4] = {CORNER_LOW_X_LOW_Z, CORNER_HIGH_X_LOW_Z, CORNER_LOW_X_HIGH_Z,
                                  CORNER_HIGH_X_HIGH_Z};
    for (int c = 0; c < 4; c++)
        types[c] = (w & (unsigned)k_bits[c]) ? b : a;
}

void tile_fit_transition(Terrain *t, int i, int k, int tile, int corners)
{
    static const int k_bits[4] = {CORNER_LOW_X_LOW_Z, CORNER_HIGH_X_LOW_Z, CORNER_LOW_X_HIGH_Z,
                                  CORNER_HIGH_X_HIGH_Z};
    int wanted[4];
    tile_word_corners(t->tile_words[t->tilemap[cell_index(t, i, k)]], wanted);
    for (int c = 0; c < 4; c++)
        if (corners & k_bits[c])
            wanted[c] = tile;
    // The first match wins; without a match the cell keeps its tile.
    for (int j = 0; j < t->tile_count; j++) {
        int have[4];
        tile_word_corners(t->tile_words[j], have);
        if (have[0] == wanted[0] && have[1] == wanted[1] && have[2] == wanted[2] && have[3] == wanted[3]) {
            if (inside_tilemap(t, i, k))
                t->tilemap[cell_index(t, i, k)] = (uint8_t)j;
            return;
        }
    }
}

void tile_paint(Terrain *t, int i, int k, int tile)
{
    if (tile < 0 || tile >= t->tile_count)
        return;
    // Painting the tile already there stops here, so the neighbours are not refitted.
    if (t->tilemap[cell_index(t, i, k)] == tile)
        return;
    if (inside_tilemap(t, i, k))
        t->tilemap[cell_index(t, i, k)] = (uint8_t)tile;
    static const int k_neighbours[8][3] = {
        {-1, -1, CORNER_HIGH_X_HIGH_Z},
        {0, -1, CORNER_HIGH_X_HIGH_Z | CORNER_LOW_X_HIGH_Z},
        {1, -1, CORNER_LOW_X_HIGH_Z},
        {-1, 0, CORNER_HIGH_X_LOW_Z | CORNER_HIGH_X_HIGH_Z},
        {1, 0, CORNER_LOW_X_LOW_Z | CORNER_LOW_X_HIGH_Z},
        {-1, 1, CORNER_HIGH_X_LOW_Z},
        {0, 1, CORNER_LOW_X_LOW_Z | CORNER_HIGH_X_LOW_Z},
        {1, 1, CORNER_LOW_X_LOW_Z},
    };
    for (const auto &n : k_neighbours)
        tile_fit_transition(t, i + n[0], k + n[1], tile, n[2]);
}
