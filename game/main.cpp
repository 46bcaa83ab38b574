// The program's entry. For now it clears the message ring, names the log in the home folder, checks
// the data folder and ends cleanly; the frame loop arrives with the game shell.
#include "core/core.h"
#include "core/stream.h"
#include "platform/wexl.h"
#include "bike/bike_startup.h"
#include "track/track_startup.h"

#include <ode/ode.h>

int main(int, char **)
{
    message_ring_clear();
    if (!setup_log_and_find_data()) {
        wexl_message_box("Problem starting Kelvarro", "Can't find game data\n");
        wexl_log(nullptr);
        return 0;
    }
    dInitODE2(0);
    wexl_log("Game data found\n");
    track_startup(0);
    bike_startup();
    bike_shutdown();
    track_shutdown();
    dCloseODE();
    wexl_log(nullptr);
    return 0;
}
