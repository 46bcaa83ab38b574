// The data builder: every step writes part of the sample data folder (and seeds for the fuzz targets).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct BuilderContext {
    std::string game_dir;   // the data folder being written (build/game)
    std::string corpus_dir; // seed corpora of the fuzz targets, one folder per target
};

// Writes bytes to game_dir/relative, making the parent folders. Prints what failed and returns false.
bool builder_write_file(const BuilderContext &ctx, const std::string &relative, const void *data, size_t size);
bool builder_write_text(const BuilderContext &ctx, const std::string &relative, const std::string &text);
// Writes one seed of a fuzz target's corpus: corpus_dir/target/name.
bool builder_write_seed(const BuilderContext &ctx, const std::string &target, const std::string &name,
                        const void *data, size_t size);
// Makes a folder and its parents; true when it exists afterwards.
bool builder_make_dirs(const std::string &path);

// Deterministic writers of the file layer's formats: a gzip member with modification time 0, and a
// ".saf" archive of members in the given order.
struct BuilderMember {
    std::string name;
    std::string bytes;
};
std::string builder_gzip(const std::string &data);
std::string builder_archive(const std::vector<BuilderMember> &members);

// A point (y, z) of a start gate standing before the drop, turned into the gate statue's own frame:
// the race tick turns a gate by 33.75 degrees about x while it stands and leaves it in its own pose
// once it has fallen.
inline void start_gate_fallen(float *y, float *z)
{
    const float c = 0.83146961f, s = 0.55557023f; // cos and sin of 33.75 degrees
    const float y0 = *y, z0 = *z;
    *y = c * y0 - s * z0;
    *z = s * y0 + c * z0;
}

// The steps, run in this order by the builder's main.
bool build_marker(const BuilderContext &ctx);
bool build_archives(const BuilderContext &ctx);
bool build_fonts(const BuilderContext &ctx);
bool build_models(const BuilderContext &ctx);
bool build_bike_models(const BuilderContext &ctx);
bool build_pictures(const BuilderContext &ctx);
bool build_hud_pictures(const BuilderContext &ctx);
bool build_shapes(const BuilderContext &ctx);
bool build_track_assets(const BuilderContext &ctx);
bool build_tracks(const BuilderContext &ctx);
bool build_track_corpus(const BuilderContext &ctx);
bool build_packed_corpus(const BuilderContext &ctx);
bool build_sounds(const BuilderContext &ctx);
bool build_config_corpus(const BuilderContext &ctx);
bool build_series(const BuilderContext &ctx);
bool build_racing_lines(const BuilderContext &ctx);
bool build_demos(const BuilderContext &ctx);
