// Small helpers shared by the bike code.
#pragma once

// value within lo..hi; a value that is not a number gives lo.
inline float bike_clampf(float value, float lo, float hi)
{
    return !(value > lo) ? lo : value > hi ? hi : value;
}
