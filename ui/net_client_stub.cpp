// The race server client until network play is built: asking for a connection says so, and the
// program stays offline.
#include "ui/net_client.h"
#include "ui/udp.h"

#include "core/core.h"
#include "game/shell.h"

void net_connect(const char *)
{
    print_message("Network play is not built yet: staying offline");
    g_connect_address = nullptr;
}

void net_client_update() {}

void net_disconnect_now() {}

void udp_cleanup() {}
