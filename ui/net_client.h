// The race server client as the rest of the program calls it: the check of the seven generic bike
// shape files at start-up (the server refuses a client whose files differ), the request to connect, the
// update once per simulation tick before the race tick, and the disconnect on the way out. What the
// client learns for the race it publishes in g_net_link (game/shell.h), and the connect address it
// keeps in g_connect_address.
//
// Until network play is built (net_client_stub.cpp) net_connect says so and the program stays
// offline; net_check_fixed_files is the real check.
//
// Main thread only.
#pragma once

// The fixed-file result: 1 at program start, then whether the seven generic shape files have the
// digest built into the program.
extern int g_fixed_files_ok;

// One RIPEMD-160 digest over the seven generic shape files (a file that does not open adds nothing),
// compared with the built-in one; sets g_fixed_files_ok. Once at start-up.
void net_check_fixed_files();
// Asks for a connection to the address (the next net_client_update connects).
void net_connect(const char *address);
// Once per simulation tick, before the race tick; nothing while the connect address is null.
void net_client_update();
// With a socket open: sends the disconnect datagram once and closes the socket; the client is offline
// afterwards.
void net_disconnect_now();
