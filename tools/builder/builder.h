// The data builder: every step writes part of the sample data folder (and seeds for the fuzz targets).
#pragma once
#include <cstddef>
#include <string>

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

// The steps, run in this order by the builder's main.
bool build_marker(const BuilderContext &ctx);
