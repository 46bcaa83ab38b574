// The model cache: one model per name for every user, levels of detail found by file name, and the
// collection of models left over from an earlier track.
#include "core/core.h"
#include "core/globals.h"
#include "core/stream.h"
#include "gfx/model.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Keeps one cached entry per model name, so repeated requests share the same mesh lists. A request
// scans the cache first and reads the file on a miss; an "@" name then searches the file list for
// further levels and links them behind the base model by distance. Levels are not cache entries of
// their own: they are reached and freed through their base model. The generation stamped at load
// or lookup decides what a collection frees. The file also writes a mesh out as text.
int g_model_generation;
ModelLighting g_model_lighting = {{0.2f, 0.2f, 0.2f}, {0.0f, 0.0f, 0.0f}};

static GrowArray s_models; // of Mesh *

static Mesh **cache_items()
{
    return (Mesh **)s_models.data;
}

// 0 when a and b are equal ignoring ASCII letter case.
static int compare_ignoring_case(const char *a, const char *b)
{
    for (;; a++, b++) {
        int ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb || !ca)
            return ca - cb;
    }
}

// Links level into the chain after model, before the first level whose distance is equal or greater.
static void insert_level(Mesh *model, Mesh *level)
{
    Mesh *at = model;
    // The walk starts at the base model, which therefore stays the head. With levels at 4 and 16
    // in place, a level at 8 stops after 4 and goes between them. The order matters because the
    // distance choice stops at the first level it does not take.
    while (at->next_level && at->next_level->switch_distance < level->switch_distance)
        at = at->next_level;
    level->next_level = at->next_level;
    at->next_level = level;
}

// Finds "<stem>_lod<number>..." files beside an "@" model and links them in as levels.
static void load_levels(Mesh *model, const char *name)
{
    const char *stem = name + 1;
    const char *dot = strrchr(stem, '.');
    if (!dot)
        return;
    // For "@car.qm" the stem to match is "car", 3 characters, so "car_lod3.qm" qualifies.
    const size_t stem_length = (size_t)(dot - stem);
    const char *const *names = vfs_list_names();
    if (!names)
        return;
    for (; *names; names++) {
        const char *file = *names;
        // The stem is compared first: only after it matches is file + stem_length known to lie
        // inside the string.
        if (strncmp(file, stem, stem_length) != 0 || strncmp(file + stem_length, "_lod", 4) != 0)
            continue;
        const char *number = file + stem_length + 4;
        char *end = nullptr;
        double power = strtod(number, &end);
        // Names without a number after "_lod" are passed over, as are "inf" and "nan", which
        // strtod accepts.
        if (end == number || !std::isfinite(power))
            continue;
        size_t length = strlen(file);
        // Two extra bytes hold the leading '@' and the terminating zero.
        char *level_name = (char *)alloc_or_exit(length + 2);
        level_name[0] = '@';
        memcpy(level_name + 1, file, length + 1);
        if (length > 3 && strcmp(level_name + 1 + length - 3, ".gz") == 0)
            level_name[1 + length - 3] = 0;
        // A file and its ".gz" twin name the same level once.
        bool seen = false;
        for (Mesh *l = model->next_level; l; l = l->next_level)
            if (strcmp(l->name, level_name) == 0)
                seen = true;
        Mesh *level = seen ? nullptr : model_read_file(level_name);
        free(level_name);
        if (!level)
            continue;
        // The number in the name is a power of two: "_lod3" switches at 8, "_lod0" at 1 and
        // "_lod-1" at 0.5.
        level->switch_distance = (float)std::pow(2.0, power);
        level->generation = model->generation;
        insert_level(model, level);
    }
}

Mesh *model_load(const char *name)
{
    if (!s_models.data)
        grow_array_init(&s_models, sizeof(Mesh *));
    for (int i = 0; i < s_models.count; i++) {
        Mesh *m = cache_items()[i];
        if (strcmp(m->name, name) == 0) {
            m->generation = g_model_generation;
            return m;
        }
        // Because a name differing only in case returns the existing entry, loading never puts two
        // such names in the cache.
        if (compare_ignoring_case(m->name, name) == 0) {
            print_messagef("Warning: case mismatch on '%.900s'", name);
            m->generation = g_model_generation;
            return m;
        }
    }
    Mesh *model = model_read_file(name);
    // A failed read is not remembered, so the next request tries the file again.
    if (!model)
        return nullptr;
    model->switch_distance = 0.0f;
    model->next_level = nullptr;
    model->generation = g_model_generation;
    grow_array_append(&s_models, &model);
    if (name[0] == '@')
        load_levels(model, name);
    return model;
}

int model_has_reflection(const Mesh *model)
{
    return model && g_run_options.reflections && model->environment ? 1 : 0;
}

void mesh_free_chain(Mesh *mesh)
{
    while (mesh) {
        // The link is read before the mesh holding it is freed.
        Mesh *next = mesh->next;
        mesh_release_gl(mesh);
        free(mesh);
        mesh = next;
    }
}

void model_free_lods(Mesh *level)
{
    while (level) {
        Mesh *next = level->next_level;
        mesh_free_chain(level);
        level = next;
    }
}

static void free_model(Mesh *model)
{
    // Levels go first, since their chain hangs off the base mesh that the next call frees.
    model_free_lods(model->next_level);
    mesh_free_chain(model);
}

void model_collect_old()
{
    // Going backwards, removing an entry shifts only entries already visited. Models still wanted
    // must be looked up under the new generation before this runs, or they are freed and pointers
    // to them dangle.
    for (int i = s_models.count - 1; i >= 0; i--) {
        Mesh *m = cache_items()[i];
        if (m->generation == 0 || m->generation == g_model_generation)
            continue;
        if (g_run_options.verbose > 0)
            print_messagef("deleting model %.900s", m->name);
        free_model(m);
        // With 5 models and i = 2, the last 2 pointers move down one place.
        memmove(cache_items() + i, cache_items() + i + 1, (size_t)(s_models.count - i - 1) * sizeof(Mesh *));
        s_models.count--;
    }
}

int model_cache_count()
{
    return s_models.count;
}

Mesh *model_cache_at(int i)
{
    Mesh **slot = (Mesh **)grow_array_at(&s_models, i);
    return slot ? *slot : nullptr;
}

void model_cache_clear()
{
    for (int i = 0; i < s_models.count; i++)
        free_model(cache_items()[i]);
    grow_array_free(&s_models);
}

void model_write_pov_mesh(const Mesh *mesh, Stream *stream)
{
    const int nv = mesh->vertex_count, nt = mesh->triangle_count;
    stream_puts(stream, "mesh2 {\n");
    const char *const vector_lists[2] = {"\tvertex_vectors {\n", "\tnormal_vectors {\n"};
    const float *const arrays[2] = {mesh->positions, mesh->normals};
    for (int list = 0; list < 2; list++) {
        stream_puts(stream, vector_lists[list]);
        stream_printf(stream, "\t\t%d\n", nv);
        for (int i = 0; i < nv; i++) {
            const float *v = arrays[list] + i * 3;
            // A comma follows each entry but the last, here and in the lists below.
            stream_printf(stream, "\t\t<%f,%f,%f>%s\n", v[0], v[1], v[2], i + 1 < nv ? "," : "");
        }
        stream_puts(stream, "\t}\n");
    }
    stream_puts(stream, "\tuv_vectors {\n");
    stream_printf(stream, "\t\t%d\n", nv);
    for (int i = 0; i < nv; i++) {
        const float *t = mesh->texcoords + i * 2;
        stream_printf(stream, "\t\t<%f,%f>%s\n", t[0], t[1], i + 1 < nv ? "," : "");
    }
    stream_puts(stream, "\t}\n");
    stream_puts(stream, "\tface_indices {\n");
    stream_printf(stream, "\t\t%d\n", nt);
    for (int i = 0; i < nt; i++) {
        const int32_t *t = mesh->triangles + i * 3;
        stream_printf(stream, "\t\t<%d,%d,%d>%s\n", t[0], t[1], t[2], i + 1 < nt ? "," : "");
    }
    stream_puts(stream, "\t}\n");
    stream_puts(stream, "}\n");
}
