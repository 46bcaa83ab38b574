// The program's entry. For now it sets up the log and the message ring and ends cleanly; the frame
// loop arrives with the game shell.
#include "core/core.h"
#include "platform/wexl.h"

#include <ode/ode.h>

int main(int, char **)
{
    message_ring_clear();
    dInitODE2(0);
    wexl_log("Kelvarro starting\n");
    dCloseODE();
    wexl_log(nullptr);
    return 0;
}
