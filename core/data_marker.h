// The marker archive that identifies the data folder, and the digest of its first 1,048,576 bytes.
#pragma once

#define KV_MARKER_NAME "zzzz.saf"
enum { KV_MARKER_DIGEST_BYTES = 1048576 };
extern const char k_marker_digest_hex[];
