// The two passes in which the bikes and the statues draw their models: the lit pass (lighting on, the
// material white with g_model_alpha in ambient and diffuse, alpha blending, modulated texturing) and
// the reflection pass (lighting off, additive blending). Main thread only, inside a frame.
#pragma once

void model_lit_pass_begin();
void model_reflection_pass_begin();
