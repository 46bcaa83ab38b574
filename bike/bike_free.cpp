// Releasing a Bike: its ODE objects, arrays, number plate and shape copies. Models and skin textures
// stay with their registries.
#include "bike/assembly.h"
#include "bike/assembly_internal.h"
#include "bike/shape_internal.h"

#include <cstdlib>

void bike_free(Bike *bike)
{
    if (!bike)
        return;
    for (dBodyID &body : bike->bodies) {
        if (body)
            dBodyDestroy(body);
        body = nullptr;
    }
    for (dJointID &joint : bike->joints) {
        if (joint)
            dJointDestroy(joint);
        joint = nullptr;
    }
    grow_array_free(&bike->gate_ticks);
    grow_array_free(&bike->line_recordings[0]);
    grow_array_free(&bike->line_recordings[1]);
    grow_array_free(&bike->followed_line);
    bike_free_number_plate(bike);
    BikeParts &p = bike->parts;
    CollisionShape **shapes[] = {&p.frame_shape,    &p.fork_upper_shape,  &p.fork_lower_shape, &p.swingarm_shape,
                                 &p.rider_shape,    &p.front_wheel_shape, &p.rear_wheel_shape};
    for (CollisionShape **s : shapes) {
        shape_free_copy(*s);
        *s = nullptr;
    }
    free(bike);
}
