// The fixed-file check: the digest of the seven generic shape files against the built-in one.
#include "ui/net_client.h"

#include "track/shape_file.h"

#include <cstring>

int g_fixed_files_ok = 1;

void net_check_fixed_files()
{
    char hex[41];
    shape_fixed_files_digest(hex);
    g_fixed_files_ok = strcmp(hex, k_fixed_shapes_digest_hex) == 0;
}
