// The socket layer's end of the run: stops the socket library when it was started. Main thread only,
// once, at the very end of shutdown.
#pragma once

void udp_cleanup();
