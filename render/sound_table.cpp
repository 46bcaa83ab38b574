// Sound tables ("SOUNDTABLE" files) and the cache of their raw sample files.
//
// A table file, read with the stream's own formatted input (blanks and line ends separate the items):
//   SOUNDTABLE <rows> <columns>
//   <row key> ...      rpm, one per row, strictly increasing
//   <column key> ...   load 0 .. 1, one per column, strictly increasing
//   then per cell, rows first: remap entries (whole numbers, 0 or more) ended by -1, the period in
//   engine cycles (its whole part, at least 1) and the name of the cell's sample file.
// A sample file is raw little-endian signed 16-bit samples to its end (a last odd byte is dropped),
// at most SOUND_TABLE_MAX_SAMPLES of them. Names inside the files are "@" game-file names.
//
// Memory grows with what a file holds: the counts are bounded first, cells are kept as they are read,
// and a sample file is read in blocks.
#include "render/engine_sound_internal.h"

#include "core/core.h"
#include "core/stream.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct SampleFile {
    char *name;
    float *samples;
    int count;
};

SoundTable *s_tables;
SampleFile *s_files;
int s_file_count, s_file_capacity;

// Grows a block of count elements of size bytes to hold at least one more.
void *grow(void *block, int count, int *capacity, size_t size)
{
    if (count < *capacity)
        return block;
    *capacity = *capacity ? *capacity * 2 : 16;
    return realloc_or_exit(block, (size_t)*capacity * size);
}

// The samples of an open file, or null when it holds none or too many.
float *read_samples(Stream *s, int *count)
{
    unsigned char block[8192];
    float *out = nullptr;
    int n = 0, capacity = 0, low = -1;
    int got;
    while ((got = stream_read(s, block, (int)sizeof block)) > 0) {
        for (int i = 0; i < got; i++) {
            if (low < 0) {
                low = block[i];
                continue;
            }
            if (n >= SOUND_TABLE_MAX_SAMPLES) {
                free(out);
                return nullptr;
            }
            out = (float *)grow(out, n, &capacity, sizeof(float));
            out[n++] = (float)(int16_t)(uint16_t)(low | block[i] << 8) * (1.0f / 32768.0f);
            low = -1;
        }
    }
    *count = n;
    return out;
}

void fail_cell(int row, int column, const char *what)
{
    print_messagef("(%d, %d) Error reading '%.512s'", row, column, what);
}

// Reads the keys: count finite numbers, each above the one before.
bool read_keys(Stream *s, float *keys, int count)
{
    for (int i = 0; i < count; i++) {
        if (stream_scanf(s, "%f", &keys[i]) != 1 || !std::isfinite(keys[i]))
            return false;
        if (i > 0 && !(keys[i] > keys[i - 1]))
            return false;
    }
    return true;
}

// The remap list of cell (row, column): entries up to and including -1. False with its message.
bool read_remap(Stream *s, int row, int column, SoundTableCell *cell)
{
    int capacity = 0;
    for (;;) {
        int v = 0;
        if (stream_scanf(s, "%d", &v) != 1 || v < -1) {
            print_messagef("(%d, %d) Bad remap entry", row, column);
            return false;
        }
        if (v == -1)
            return true;
        cell->remap = (int *)grow(cell->remap, cell->remap_count, &capacity, sizeof(int));
        cell->remap[cell->remap_count++] = v;
    }
}

// Period and samples of cell (row, column). False with its message.
bool read_cell_sound(Stream *s, int row, int column, SoundTableCell *cell)
{
    float period = 0;
    char name[1024];
    name[0] = 0;
    if (stream_scanf(s, "%f %1023s", &period, name) != 2) {
        fail_cell(row, column, name);
        return false;
    }
    if (!(period >= 1 && period < SOUND_TABLE_MAX_PERIOD + 1)) {
        print_messagef("(%d, %d) Bad period", row, column);
        return false;
    }
    cell->period = (int)period;
    if (!engine_file_name_allowed(name) || !(cell->samples = sound_samples_cached(name, &cell->sample_count))) {
        fail_cell(row, column, name);
        return false;
    }
    for (int i = 0; i < cell->remap_count; i++)
        cell->remap[i] %= cell->period;
    return true;
}

} // namespace

const float *sound_samples_cached(const char *name, int *count)
{
    *count = 0;
    for (int i = 0; i < s_file_count; i++)
        if (strcmp(s_files[i].name, name) == 0) {
            *count = s_files[i].count;
            return s_files[i].samples;
        }
    Stream *s = stream_open(name, "rb");
    if (!s)
        return nullptr;
    int n = 0;
    float *samples = read_samples(s, &n);
    stream_close(s);
    if (!samples || n <= 0) {
        free(samples);
        return nullptr;
    }
    s_files = (SampleFile *)grow(s_files, s_file_count, &s_file_capacity, sizeof(SampleFile));
    s_files[s_file_count++] = SampleFile{strdup_or_exit(name), samples, n};
    *count = n;
    return samples;
}

void sound_table_free(SoundTable *t)
{
    if (!t)
        return;
    if (t->cells)
        for (int i = 0; i < t->rows * t->columns; i++)
            free(t->cells[i].remap);
    free(t->cells);
    free(t->name);
    free(t);
}

SoundTable *sound_table_load(const char *path)
{
    Stream *s = stream_open(path, "rb");
    if (!s)
        return nullptr;
    SoundTableCell *cells = nullptr;
    int rows = 0, columns = 0, count = 0, capacity = 0;
    bool ok = false;
    float row_keys[SOUND_TABLE_MAX_ROWS], column_keys[SOUND_TABLE_MAX_COLUMNS];
    if (stream_scanf(s, "SOUNDTABLE %d %d", &rows, &columns) != 2 || rows < 1 || columns < 1 ||
        rows > SOUND_TABLE_MAX_ROWS || columns > SOUND_TABLE_MAX_COLUMNS) {
        print_messagef("Bad sound table size %d x %d", rows, columns);
    } else if (!read_keys(s, row_keys, rows) || !read_keys(s, column_keys, columns)) {
        print_message("Sound table keys must be numbers in increasing order");
    } else {
        ok = true;
        for (int r = 0; r < rows && ok; r++)
            for (int c = 0; c < columns && ok; c++) {
                cells = (SoundTableCell *)grow(cells, count, &capacity, sizeof(SoundTableCell));
                SoundTableCell *cell = &cells[count++];
                memset(cell, 0, sizeof *cell);
                cell->row_key = row_keys[r];
                cell->column_key = column_keys[c];
                ok = read_remap(s, r, c, cell) && read_cell_sound(s, r, c, cell);
            }
    }
    stream_close(s);
    if (!ok) {
        for (int i = 0; i < count; i++)
            free(cells[i].remap);
        free(cells);
        return nullptr;
    }
    SoundTable *t = (SoundTable *)alloc_or_exit(sizeof(SoundTable));
    *t = SoundTable{nullptr, nullptr, cells, rows, columns};
    return t;
}

SoundTable *sound_table_find_or_load(const char *name)
{
    for (SoundTable *t = s_tables; t; t = t->next)
        if (strcmp(t->name, name) == 0)
            return t;
    SoundTable *t = engine_file_name_allowed(name) ? sound_table_load(name) : nullptr;
    if (!t) {
        print_messagef("Error reading '%.512s'", name);
        return nullptr;
    }
    t->name = strdup_or_exit(name);
    t->next = s_tables;
    s_tables = t;
    return t;
}

void engine_sound_free_tables()
{
    while (s_tables) {
        SoundTable *next = s_tables->next;
        sound_table_free(s_tables);
        s_tables = next;
    }
    for (int i = 0; i < s_file_count; i++) {
        free(s_files[i].name);
        free(s_files[i].samples);
    }
    free(s_files);
    s_files = nullptr;
    s_file_count = s_file_capacity = 0;
}
