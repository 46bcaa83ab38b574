// The tile files: "tileinfo" (keyword lines building up tiles committed by "addtile") and the older
// "texturelist" (one tile a line). Both never fail: bad lines are warnings, and a file that gives no
// tile leaves the default tile as tile 0, so every tilemap byte clamps to a real tile.
#include "track/terrain.h"

#include "core/stream.h"
#include "track/terrain_internal.h"
#include "track/track_files_internal.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Parses the two text formats line by line into TileInfo records and stores them in the terrain in
// file order. Each tile is first stored with a plain word made from its own index, while its name
// is collected in TileNames. When reading ends, finish_tiles works out the final words, because
// parsing a name needs the complete list of names. The "tileinfo" path gathers settings in a
// TileReader until "addtile" commits and resets it, so settings after the last "addtile" are
// dropped; the "texturelist" path completes a tile on each non-blank line.
const float k_min_key = 9.5367431640625e-7f; // 2^-20

// The names of the tiles read so far, for the tile words.
struct TileNames {
    char *names[TERRAIN_MAX_TILES];
    int count;
};

void names_free(TileNames *n)
{
    for (int i = 0; i < n->count; i++)
        free(n->names[i]);
    n->count = 0;
}

// The tile's name for the tile words: the texture name after its last "/", or the whole name
// without a leading "@" when it has no "/".
char *tile_word_name(const char *texture_name)
{
    const char *slash = strrchr(texture_name, '/');
    const char *name = slash ? slash + 1 : (texture_name[0] == '@' ? texture_name + 1 : texture_name);
    return strdup_or_exit(name);
}

// The tile's picture; none for a null name.
void load_tile_texture(const Terrain *t, TileInfo *tile, const char *name)
{
    tile->texture = 0;
    tile->image = nullptr;
    tile->image_width = tile->image_height = 0;
    if (!name)
        return;
    // Render mode 1 keeps the decoded pixels and their size, other modes a texture handle. A
    // missing loader or a failed image load leaves the empty values set above.
    if (t->render_mode == 1) {
        unsigned char *pixels = nullptr;
        int w = 0, h = 0;
        if (g_tile_loaders.load_image && g_tile_loaders.load_image(name, &pixels, &w, &h)) {
            tile->image = pixels;
            tile->image_width = w;
            tile->image_height = h;
        }
    } else if (g_tile_loaders.load_texture) {
        tile->texture = g_tile_loaders.load_texture(name);
    }
}

// The words of every tile from its name, after the last tile is read; the names are freed.
void finish_tiles(Terrain *t, TileNames *names, const char *file)
{
    if (names->count == 0) {
        print_messagef("%s warning: no tiles, using the default tile\n", file);
        TileInfo tile;
        tile_info_defaults(&tile);
        terrain_store_tile(t, 0, &tile, 0);
        t->tile_count = 1;
        return;
    }
    t->tile_count = names->count;
    for (int n = 0; n < names->count; n++) {
        int word = tile_parse_name(names->names[n], names->names, names->count);
        // A result of -1 falls back to a plain tile: for n = 3 the word is 0x030300, where both
        // types are 3, so every corner reads 3 whatever the corner bits are.
        t->tile_words[n] = word == -1 ? n * 65536 + n * 256 : word;
    }
    names_free(names);
}

// --- "tileinfo" ---

struct TileReader {
    Terrain *terrain;
    const char *file; // for messages
    TileInfo work;
    char name[1024];
    int friction_points, roll_points, roost_count;
    TileNames names;
};

void reader_start_tile(TileReader *r)
{
    tile_info_defaults(&r->work);
    r->name[0] = 0;
    r->friction_points = r->roll_points = r->roost_count = 0;
}

inline int is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Stable sort of the first n points by key (a point moves before another only with a smaller key).
void sort_points(float *key, float *value, int width, int n)
{
    for (int i = 1; i < n; i++) {
        float k = key[i];
        float v[2] = {value[i * width], width > 1 ? value[i * width + 1] : 0.0f};
        int j = i;
        while (j > 0 && key[j - 1] > k) {
            key[j] = key[j - 1];
            for (int c = 0; c < width; c++)
                value[j * width + c] = value[(j - 1) * width + c];
            j--;
        }
        key[j] = k;
        for (int c = 0; c < width; c++)
            value[j * width + c] = v[c];
    }
}

// Needs names.count below TERRAIN_MAX_TILES, which the loop in tileinfo_read checks before each
// line. Just the points read from the file are sorted; the slots after them keep their defaults.
// The reset at the end keeps settings from leaking into the next tile.
void commit_tile(TileReader *r)
{
    TileInfo *w = &r->work;
    sort_points(w->friction_key, w->friction_value, 1, r->friction_points);
    sort_points(w->roll_resist_key, &w->roll_resist[0][0], 2, r->roll_points);
    int n = r->names.count;
    terrain_store_tile(r->terrain, n, w, n * 65536 + n * 256);
    r->names.names[n] = tile_word_name(r->name);
    r->names.count = n + 1;
    reader_start_tile(r);
}

// A number of the value that the tile can use: read and finite.
int read_numbers(const char *value, const char *format, int want, float *a, float *b, float *c)
{
    // The format may use fewer than three pointers; sscanf ignores the surplus arguments, so one
    // function serves one, two or three numbers. Text such as "nan" or "inf" is read successfully,
    // hence the separate finite check.
    if (sscanf(value, format, a, b, c) != want)
        return 0;
    float *all[3] = {a, b, c};
    for (int i = 0; i < want; i++)
        if (!std::isfinite(*all[i]))
            return 0;
    return 1;
}

float at_least(float v, float lo)
{
    return v >= lo ? v : lo;
}

// The low 8 bits of v truncated towards zero (v finite).
int low_byte(double v)
{
    // Reducing before the cast keeps a huge value within int range. fmod keeps the sign, so -1
    // gives -1 and then 255, while 300.7 gives 300 and then 44.
    double m = std::fmod(std::trunc(v), 256.0);
    if (m < 0)
        m += 256.0;
    return (int)m;
}

struct RoostFloat {
    const char *name;
    float RoostType::*field;
};

// Each name includes its "=", so no entry is a prefix of another and the order of the table does
// not affect matching.
const RoostFloat k_roost_floats[] = {
    {"count=", &RoostType::count},           {"dig=", &RoostType::dig},
    {"slip_threshold=", &RoostType::slip_threshold}, {"slow_angle=", &RoostType::slow_angle},
    {"fast_angle=", &RoostType::fast_angle}, {"slow_speed=", &RoostType::slow_speed},
    {"fast_speed=", &RoostType::fast_speed}, {"size=", &RoostType::size},
    {"grow=", &RoostType::grow},             {"drag=", &RoostType::drag},
    {"vscale=", &RoostType::vscale},         {"randomize=", &RoostType::randomize},
};
// The order matters: roost_parameter sends the first four to colour and the last four to fade, by
// index.
const char *const k_roost_bytes[] = {"r=", "g=", "b=", "a=", "fade_r=", "fade_g=", "fade_b=", "fade_a="};

// The number after a parameter name; 0 and a warning when none (or none that is finite) is there.
double roost_number(const char *text, const char *name)
{
    char *end = nullptr;
    double v = strtod(text, &end);
    // The check is made on the float because the value may go into a float field: 1e39 is finite
    // as a double but not as a float. A bad number still returns 0, which the caller stores over
    // the default.
    if (end == text || !std::isfinite((float)v)) {
        print_messagef("tileinfo warning: bad %.*s\n", (int)strlen(name) - 1, name);
        return 0.0;
    }
    return v;
}

void roost_parameter(RoostType *type, const char *word, const char *file)
{
    if (strncmp(word, "texture=", 8) == 0) {
        const char *name = vfs_held_name(word + 8, file);
        type->texture = name && g_tile_loaders.load_texture ? g_tile_loaders.load_texture(name) : 0;
        return;
    }
    if (strncmp(word, "splash=", 7) == 0) {
        double v = strtod(word + 7, nullptr);
        // Zero or unreadable text leaves the kind as it was, which is 1 when called from
        // read_roost.
        if (v != 0.0)
            type->kind = 2;
        return;
    }
    for (const RoostFloat &f : k_roost_floats) {
        size_t n = strlen(f.name);
        if (strncmp(word, f.name, n) == 0) {
            type->*f.field = (float)roost_number(word + n, f.name);
            return;
        }
    }
    for (int c = 0; c < 8; c++) {
        size_t n = strlen(k_roost_bytes[c]);
        if (strncmp(word, k_roost_bytes[c], n) == 0) {
            double v = roost_number(word + n, k_roost_bytes[c]);
            if (c < 4)
                type->colour[c] = (uint8_t)low_byte(v);
            else
                type->fade[c - 4] = (int8_t)(uint8_t)low_byte(v * 0.0078125);
            return;
        }
    }
    print_messagef("tileinfo warning: unknown roost parameter '%.40s'\n", word);
}

inline int roost_delimiter(char c)
{
    return c == ' ' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\b';
}

// Splits the value into words and applies them in order, so a later word overrides an earlier one.
// The kind is set first because "splash=" may change it to 2.
void read_roost(RoostType *type, const char *value, const char *file)
{
    type->kind = 1;
    char word[1024];
    const char *p = value;
    for (;;) {
        while (*p && roost_delimiter(*p))
            p++;
        if (!*p)
            return;
        size_t n = 0;
        int quoted = 0;
        // Quotes toggle and are not copied, so texture="a b" yields the single word texture=a b.
        // An unclosed quote takes the rest of the value, and characters beyond 1,023 are skipped
        // but still consumed.
        for (; *p && (quoted || !roost_delimiter(*p)); p++) {
            if (*p == '"')
                quoted = !quoted;
            else if (n < sizeof word - 1)
                word[n++] = *p;
        }
        word[n] = 0;
        roost_parameter(type, word, file);
    }
}

// The position of each keyword is its index in TileInfo::erode, so reordering this list would
// store values in the wrong slots.
const char *const k_erode_keywords[TILE_ERODE_VALUES] = {
    "erode_depth", "erode_lower", "erode_upper", "erode_displacement",
    "erode_radius", "erode_max_slope", "erode_off_speed", "erode_on_speed",
};

void tileinfo_line(TileReader *r, const char *keyword, const char *value)
{
    TileInfo *w = &r->work;
    float a = 0, b = 0, c = 0;
    if (!strcmp(keyword, "texture")) {
        // The name is kept even when vfs_held_name gives null: the tile then has no picture but
        // still takes part in the tile words.
        snprintf(r->name, sizeof r->name, "%s", value);
        load_tile_texture(r->terrain, w, vfs_held_name(value, r->file));
    } else if (!strcmp(keyword, "friction")) {
        // The limit is tested before parsing because friction_points is also the index of the next
        // write. A rejected line leaves the count alone, so the next good point takes that slot.
        if (r->friction_points == TILE_POINTS) {
            print_message("tileinfo warning: too many friction points\n");
        } else if (!read_numbers(value, "%f %f", 2, &a, &b, &c)) {
            print_message("tileinfo warning: bad friction parameters\n");
        } else {
            w->friction_value[r->friction_points] = at_least(a, 0.0f);
            // Keys are kept above zero: a key of 0 or -1 is stored as 2^-20.
            w->friction_key[r->friction_points] = at_least(b, k_min_key);
            r->friction_points++;
        }
    } else if (!strcmp(keyword, "roll_resist")) {
        if (r->roll_points == TILE_POINTS) {
            print_message("tileinfo warning: too many roll_resist points\n");
        } else if (!read_numbers(value, "%f %f %f", 3, &a, &b, &c)) {
            print_message("tileinfo warning: bad roll_resist parameters\n");
        } else {
            w->roll_resist[r->roll_points][0] = at_least(a, 0.0f);
            w->roll_resist[r->roll_points][1] = at_least(b, 0.0f);
            w->roll_resist_key[r->roll_points] = at_least(c, k_min_key);
            r->roll_points++;
        }
    } else if (!strcmp(keyword, "roost")) {
        if (r->roost_count == TILE_ROOST_TYPES) {
            print_message("tileinfo warning: too many roost types\n");
        } else {
            read_roost(&w->roost_types[r->roost_count], value, r->file);
            r->roost_count++;
        }
    } else if (!strcmp(keyword, "addtile")) {
        commit_tile(r);
    } else {
        for (int e = 0; e < TILE_ERODE_VALUES; e++) {
            if (!strcmp(keyword, k_erode_keywords[e])) {
                if (read_numbers(value, "%f", 1, &a, &b, &c))
                    w->erode[e] = a;
                else
                    print_messagef("tileinfo warning: bad %s\n", keyword);
                return;
            }
        }
        print_messagef("tileinfo warning: Unknown identifier '%.950s'\n", keyword);
    }
}

} // namespace

void tileinfo_read(Terrain *t, Stream *s)
{
    TileReader *r = (TileReader *)alloc_or_exit(sizeof(TileReader));
    r->terrain = t;
    r->file = s->label;
    r->names.count = 0;
    reader_start_tile(r);
    char line[1024];
    // The count is tested first, so reading stops once the table is full; one line adds at most
    // one tile.
    while (r->names.count < TERRAIN_MAX_TILES && stream_gets(s, line, sizeof line)) {
        char *p = line;
        while (is_blank(*p))
            p++;
        if (!*p)
            continue;
        char *keyword = p;
        while (*p && !is_blank(*p))
            p++;
        char *value = p;
        // For a keyword with nothing after it, value stays on the terminating zero and is an empty
        // string. Otherwise the blank is overwritten to end the keyword in place.
        if (*p) {
            *p = 0;
            value = p + 1;
        }
        while (*value == ' ' || *value == '\t')
            value++;
        value[strcspn(value, "\r\n")] = 0;
        tileinfo_line(r, keyword, value);
    }
    finish_tiles(t, &r->names, "tileinfo");
    free(r);
}

void texturelist_read(Terrain *t, Stream *s)
{
    TileNames *names = (TileNames *)alloc_or_exit(sizeof(TileNames));
    names->count = 0;
    char line[1023];
    while (names->count < TERRAIN_MAX_TILES && stream_gets(s, line, sizeof line)) {
        char *p = line;
        while (*p && isspace((unsigned char)*p))
            p++;
        if (!*p)
            continue;
        float friction = 1.0f, roll_a = 5.0f, roll_b = 15.0f;
        int used = 0;
        const char *name = p;
        // "%n" gives the offset where the name starts, after the blanks: "0.8 5 15 dirt" sets used
        // to 9. It is not included in the returned count, hence the test for 3.
        if (sscanf(p, "%f %f %f %n", &friction, &roll_a, &roll_b, &used) >= 3 && used > 0) {
            name = p + used;
            // One value that is not finite discards all three, whereas a negative value is just
            // raised to 0 on its own.
            if (!std::isfinite(friction) || !std::isfinite(roll_a) || !std::isfinite(roll_b)) {
                friction = 1.0f;
                roll_a = 5.0f;
                roll_b = 15.0f;
            }
            friction = at_least(friction, 0.0f);
            roll_a = at_least(roll_a, 0.0f);
            roll_b = at_least(roll_b, 0.0f);
        } else {
            // A partial match may already have written some numbers: "0.8 5 dirt" sets two before
            // failing. They are put back to the defaults, and the whole line is taken as the name.
            friction = 1.0f;
            roll_a = 5.0f;
            roll_b = 15.0f;
        }
        p[strcspn(p, "\r\n")] = 0;
        TileInfo tile;
        tile_info_defaults(&tile);
        // Larger than line, so the added "@" cannot cut the name short.
        char texture[1100];
        snprintf(texture, sizeof texture, "@%s", name);
        load_tile_texture(t, &tile, texture);
        // The format has one set of values per tile, so every point gets the same ones and the
        // keys keep their defaults.
        for (int i = 0; i < TILE_POINTS; i++) {
            tile.friction_value[i] = friction;
            tile.roll_resist[i][0] = roll_a;
            tile.roll_resist[i][1] = roll_b;
        }
        tile.roost_types[0].kind = 1;
        int n = names->count;
        terrain_store_tile(t, n, &tile, n * 65536 + n * 256);
        names->names[n] = tile_word_name(name);
        names->count = n + 1;
    }
    finish_tiles(t, names, "texturelist");
    free(names);
}
