// The setup menus' display values of a model's suspension ranges.
#include "bike/bike_info.h"

namespace {

// A setting that is not a number shows the value at 0.
float clamp01(float s)
{
    return !(s > 0) ? 0 : s > 1 ? 1 : s;
}

float lerp_setting(float lo, float hi, float s)
{
    s = clamp01(s);
    return lo + s * (hi - lo);
}

const double k_spring_leg_kg_mm = 0.0007440819724087572;   // lbf/ft of both legs to kg/mm per leg
const double k_spring_kg_mm = 0.0014881639448175144;       // lbf/ft to kg/mm
const double k_feet_to_mm = 304.79999999999995;

} // namespace

float bike_info_fork_spring_display(const BikeInfo *info, float s)
{
    return (float)(lerp_setting(info->fork_spring_min, info->fork_spring_max, s) * k_spring_leg_kg_mm);
}

float bike_info_fork_preload_display(const BikeInfo *info, float s)
{
    return (float)(lerp_setting(info->fork_preload_min, info->fork_preload_max, s) * k_feet_to_mm);
}

float bike_info_fork_oil_level_display(const BikeInfo *info, float s)
{
    return (float)(lerp_setting(info->fork_oil_level_min, info->fork_oil_level_max, s) * k_feet_to_mm);
}

float bike_info_shock_spring_display(const BikeInfo *info, float s)
{
    return (float)(lerp_setting(info->shock_spring_min, info->shock_spring_max, s) * k_spring_kg_mm);
}

float bike_info_shock_preload_display(const BikeInfo *info, float s)
{
    return (float)(lerp_setting(info->shock_preload_min, info->shock_preload_max, s) * k_feet_to_mm);
}

float bike_info_front_sprocket(const BikeInfo *info)
{
    return info->front_sprocket;
}

float bike_info_rear_sprocket(const BikeInfo *info)
{
    return info->rear_sprocket;
}
