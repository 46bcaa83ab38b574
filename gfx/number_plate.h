// Number plates: a rider number painted in software with the digit fonts and uploaded as a texture.
#pragma once

// The painted RGBA mip chain of a w x h plate: the number centred in the foreground colour over the
// background colour, alpha from the digits, a transparent ring one texel wide on every level. Null when
// the size is not one a picture may have. The caller frees it.
unsigned char *number_plate_paint(const char *text, int w, int h, const unsigned char background[3],
                                  const unsigned char foreground[3]);
// The same uploaded as a GL texture (128 x 128 for bikes); 0 when the size is unusable.
unsigned texture_make_number_plate(const char *text, int w, int h, const unsigned char background[3],
                                   const unsigned char foreground[3]);
