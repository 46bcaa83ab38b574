/*
 * Holds the expected digest as 40 hexadecimal digits, the form digest_matches_hex reads.
 */
#include "core/data_marker.h"

const char k_marker_digest_hex[] = "9f313145186956ae87a0ed31af538f1d332ad326";
