// kv_build_data GAME_DIR CORPUS_DIR: writes the complete sample data folder.
#include "tools/builder/builder.h"
#include "track/track_startup.h"

#include <cstdio>

// Checks the argument count, makes the two target folders, then runs a fixed table of build steps
// in order over one shared BuilderContext. Each step reports success as a bool, and the first
// failure ends the run, leaving the later steps undone. Exit codes are 2 for wrong usage, 1 for a
// failed folder or step and 0 when every step succeeded.
struct BuilderStep {
    const char *name;
    bool (*run)(const BuilderContext &ctx);
};

static const BuilderStep k_steps[] = {
    {"marker", build_marker},
    {"archives", build_archives},
    {"fonts", build_fonts},
    {"models", build_models},
    {"bike_models", build_bike_models},
    {"pictures", build_pictures},
    {"hud_pictures", build_hud_pictures},
    {"shapes", build_shapes},
    {"track_assets", build_track_assets},
    {"tracks", build_tracks},
    {"track_corpus", build_track_corpus},
    {"packed_corpus", build_packed_corpus},
    {"sounds", build_sounds},
    {"config_corpus", build_config_corpus},
    {"series", build_series},
    {"racing_lines", build_racing_lines},
    {"demos", build_demos},
};

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: kv_build_data GAME_DIR CORPUS_DIR\n");
        return 2;
    }
    BuilderContext ctx{argv[1], argv[2]};
    if (!builder_make_dirs(ctx.game_dir) || !builder_make_dirs(ctx.corpus_dir)) {
        fprintf(stderr, "kv_build_data: cannot make %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    // The returns above happen before this call, so they need no track_shutdown; from here on,
    // both the failing and the normal exit must pair with it.
    track_startup(0);
    for (const BuilderStep &step : k_steps) {
        if (!step.run(ctx)) {
            fprintf(stderr, "kv_build_data: step \"%s\" failed\n", step.name);
            track_shutdown();
            return 1;
        }
    }
    track_shutdown();
    return 0;
}
