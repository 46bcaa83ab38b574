// Model drawing (display lists, vertex arrays, immediate mode).
#include "gfx/model.h"

void mesh_compile(Mesh *, int) {}
void mesh_release_gl(Mesh *) {}
