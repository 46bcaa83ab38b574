// Per-frame drawing counters and the sound listener: written by the scene, raised by the mesh drawing
// and by real shader switches.
#pragma once

struct RenderStats {
    int model_vertices;
    int model_triangles;
    int billboards_drawn;
    int texture_binds;
    int shader_switches;
    int shown;
    int max_ground_polygons;
    int max_model_triangles;
    int max_model_vertices;
    int max_billboards;
    int max_decals;
    int max_texture_binds;
    int max_shader_switches;
};
extern RenderStats g_render_stats;

// The pose that engine sound is placed against and that the model detail choice measures from.
struct Listener {
    float position[3];
    float orientation[9]; // row-major; columns are the camera's right, up and backward axes
    float velocity[3];
};
extern Listener g_listener;
