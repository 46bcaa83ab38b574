// The broadcast view: the race watched like television, from trackside cameras that cut from one to
// the next as the viewed rider moves along the lap and turn smoothly to follow the rider (or that the
// player pans by hand), from a free camera the player flies, or along the keyframe path; over the
// trackside cameras a scrolling running-order banner, a lap box and, online, the rider's name.
//
// update_broadcast_camera runs once per simulated tick in the broadcast view mode, paused or not;
// render_broadcast_view once per drawn frame, changing no state. Main thread only.
#pragma once
#include "track/track_load.h"

struct Bike;

struct BroadcastState {
    int current_camera;      // the trackside camera in use; -1 = the free camera
    TrackCamera free_camera; // at the origin, field of view 90, until the race restart places it
    float free_camera_speed; // feet per second along its view direction, -100..100
    int follow;              // the trackside camera aims itself at the viewed rider and cuts
    float previous_dab;      // the dab control at the previous tick, for its edge
    int keycam_mode;         // with keyframes, the view follows the keyframe path
};
extern BroadcastState g_broadcast;

// The viewed rider's name for the caption and the banner, given by the race server client; null (the
// default) = none.
extern const char *(*g_broadcast_rider_name)(int slot);

// The camera state of a new run: the free camera at the origin with field of view 90, speed 0,
// follow and keyframe mode off, the current camera the free one.
void broadcast_reset();
// The race restart: the free camera at a world point, 5 ft above the viewed rider's frame body (the race
// start's free-camera hook); broadcast_reset_free_camera works that point out from the rider.
void broadcast_place_free_camera(const float position[3]);
void broadcast_reset_free_camera(const Bike *viewed);

// One tick of a camera: follow mode turns it onto the target (at once on a cut), leading it by its
// velocity and fitting the field of view to the distance when autofovsize is set; manual mode pans it
// by the steering (channel 0) and shift (channel 4) controls. The rates change by at most pi rad/s
// per second.
void aim_trackside_camera(TrackCamera *cam, const float *controls, const float target[3], const float velocity[3],
                          int cut);
// The per-tick broadcast control: the dab control's upward edge toggles follow mode, the next gate
// of the viewed rider chooses the camera in follow mode, the camera in use is aimed, and the free
// camera flies by throttle (channel 1) and front brake (channel 2), at least 2 ft above the smoothed
// ground.
void update_broadcast_camera(const Bike *viewed, const float *controls, int paused);
// The view: the keyframe path, else the camera in use (the free camera when the index is not a camera
// of the track), and over a trackside camera the banner and the lap box.
void render_broadcast_view();
// The overlays alone: the rider's caption (in follow mode, online, for a rider other than the local
// one that has a name), the banner and the lap box.
void broadcast_caption();
void draw_running_order_banner();
void draw_lap_box();
