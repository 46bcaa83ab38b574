// The render folder's public interface: the headers other folders may include, each stating its own
// calls and which thread may make them (the main thread, for all of them). Include this one header or
// the single headers it names; the folder's *_internal.h headers are for its own files and the tests.
#pragma once
// The folder's start-up and shut-down: the title picture and the track loader's presentation hooks.
#include "render/render_startup.h"
// The viewport, the frustum and the view extents every overlay lays itself out in; the overlay calls.
#include "render/projection.h"
#include "render/overlay.h"
// The 3-D picture for one camera: boards, sky, terrain, riders, statues, billboards, lens flares.
#include "render/scene.h"
#include "render/statues.h"
#include "render/lens_flares.h"
// The posed rider and the drawn bike.
#include "render/rider_pose.h"
#include "render/bike_draw.h"
// The cameras: first person, chase, broadcast with the trackside cameras, the keyframe path.
#include "render/cameras.h"
#include "render/chase_camera.h"
#include "render/broadcast.h"
#include "render/camera_keyframes.h"
// The HUD of the viewed rider and the overlay text over every frame.
#include "render/hud.h"
// The loading and title screen.
#include "render/loading_screen.h"
// The engine sound of every rider slot: set-up from the sound files, synthesis and placement.
#include "render/engine_sound.h"
