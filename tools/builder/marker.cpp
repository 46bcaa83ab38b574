// The marker archive "zzzz.saf" that identifies the data folder. Its bytes never change: the program
// carries their digest.
#include "tools/builder/builder.h"

static const char k_marker_bytes[] =
    "51 readme.txt\n"
    "16 version.txt\n"
    "-\n"
    "Kelvarro game data. This archive marks the folder.\n"
    "kelvarro-data 1\n";

bool build_marker(const BuilderContext &ctx)
{
    return builder_write_file(ctx, "zzzz.saf", k_marker_bytes, sizeof k_marker_bytes - 1);
}
