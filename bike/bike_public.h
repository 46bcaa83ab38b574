// The bike folder's public interface: the headers other folders may include, each stating its own calls
// and which thread may make them (the main thread, for all of them). Include this one header or the
// single headers it names; the folder's *_internal.h headers are for its own files and the tests.
#pragma once
// The model table, the Bike record, its inputs, setup and setters.
#include "bike/bike_info.h"
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_setup.h"
// The folder's start-up and shut-down; the physics world and its contact group; making and freeing a
// bike; operations on its body set.
#include "bike/bike_startup.h"
#include "bike/physics.h"
#include "bike/assembly.h"
#include "bike/body_set.h"
#include "bike/lean_angle.h"
// The race tick's pieces: the wheels' contact records, the ground pass and bike collisions, riders
// against statues, the force model and what the computer riders use of its assists, wheel effects, and
// what the bike reads of the race.
#include "bike/wheel_contact.h"
#include "bike/crash.h"
#include "bike/statue_collide.h"
#include "bike/bike_step.h"
#include "bike/assists.h"
#include "bike/roost.h"
#include "bike/race_link.h"
// Single-precision 3-vectors in the order of their formulas, and ODE bodies read and pushed with them.
#include "bike/vec3.h"
#include "bike/body_vectors.h"
// The packed state that players and demos exchange, and the per-slot state history.
#include "bike/packed_state.h"
// The collision pass of a race tick, and the earth-moving vehicle.
#include "bike/collision_pass.h"
#include "bike/dozer.h"
