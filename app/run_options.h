// The settings start-up derives before the command line: the graphics presets that "@config"
// overrides, and the run options (core/globals.h) that follow from the settings. Main thread only,
// during start-up.
#pragma once

// The first column of the graphics presets ("Compatibility") into the twelve graphics settings:
// "Ground Geometric Detail" 70, "Ground Texture Resolution" "64x64", "Enable Ground Mipmaps" "Yes",
// "Compress Textures" "No", "Ground Texture Levels" 9, "Terrain Rendering Method" "Software", "Model
// Geometric Detail" 50, "Use Shader Programs" "Yes", "Model Texture Detail" 9, "Enable Lens Flares"
// "Yes", "Enable Reflections" "Yes", "Roost Density" 1000.
void apply_graphics_presets();
// The run options from the settings (every float-to-int conversion truncates): the terrain's detail
// tolerance 0.125 / "Ground Geometric Detail" (a detail below 1 counts as 1), the ground texture
// levels dropped 10 - "Ground Texture Levels" and the ground block size 32 << the resolution index,
// the model level-of-detail scale and bias from "Model Geometric Detail", the model texture levels
// dropped 10 - "Model Texture Detail", texture compression, dirt-spray density and reflections.
void derive_run_options();
