// The physics world and its contact joint group.
#include "bike/physics.h"

Physics g_physics;
