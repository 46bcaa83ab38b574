// The 3-D picture for one camera. render_scene brings the trackside boards (starter board, lap board,
// flaggers) up to date, steps the animated textures to the race tick, records the camera as the sound
// listener, refreshes the ground textures around it, then draws the sky box (or a plain clear), the
// fogged and sun-lit terrain, the riders drawn solid, the statues, the depth-sorted billboards (the
// dirt spray among them), the faded riders, at the highest verbose level the racing lines, and last
// the lens flares. Every camera view ends in one call of it.
//
// Drawing changes no race state: the boards, flaggers, the gates' stopped marks, the billboards' sort
// keys and sort list, the statues' camera facing and the flares' screen positions are presentation
// state, rewritten every call.
//
// Main thread only, between the platform library's frame begin and frame end.
#pragma once

// The alpha that the bike and statue drawing put into their material colour: 1 except while a faded
// rider is drawn.
extern float g_model_alpha;

// The camera (position, orientation row-major with its columns the right, up and backward axes), the
// field of view in degrees and the slot whose rider is drawn in a first-person mode (-1 none). The
// caller has written g_listener.velocity for this camera.
void render_scene(const float position[3], const float orientation[9], float fov, int viewed_slot);

// The starter board, the lap board and the flaggers as the race stands (render_scene runs them when
// the track has timing gates).
void update_starter_board();
void update_lap_board();
void update_flaggers();

// The fade of every rider slot (1 solid, 0 hidden, between for a ghost near the local rider), into
// fades[160].
void rider_fades(float fades[]);

// The billboard pass for a camera at position p with backward axis v (the third column of its
// orientation): sort keys, the sorted list in g_billboard_sort (ended by -1), the look-ahead batching
// and the drawing. The number drawn.
int draw_billboards(const float p[3], const float v[3]);
// The sort alone: keys written, the list of the billboards in front of the camera's plane sorted far
// to near into g_billboard_sort and ended by -1. The list length.
int sort_billboards(const float p[3], const float v[3]);
// The look-ahead batching over a sorted list of length n: same-texture billboards moved up to
// lookahead - 1 places nearer the front of the list where their horizontal extents seen from p
// overlap none they pass.
// r is the camera's horizontal right axis.
void batch_billboards(const float p[3], const float r[3], int lookahead);
// The laps the lap board counts for the leader's positions passed: one position ahead of the leader.
int lap_board_laps(int leader_passed);
