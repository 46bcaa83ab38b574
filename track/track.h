// The track folder's public interface: the terrain with its ground queries, ground tiles and decal
// bins, and the track objects. Other folders include this header (or the single headers it names).
#pragma once
// The folder's start-up and shut-down.
#include "track/track_startup.h"
#include "track/terrain.h"
#include "track/lighting.h"
#include "track/terrain_lod.h"
// Reading, saving and freeing the ground files of a track folder.
#include "track/ground_files.h"
// Loading and freeing a whole track folder with its digest, lighting, cameras and flaggers; the track list.
#include "track/track_load.h"
// Billboards, statues, start gates, checkpoints and lap lists, with their files; the statue grid.
#include "track/objects.h"
#include "track/statue_grid.h"
// Collision shape files: the ".shp" reader, the shape cache, private copies, the fixed-files digest.
#include "track/shape_file.h"
// Drawing the ground: the composited ground textures and rings, and the quadtree terrain.
#include "track/ground_draw.h"
