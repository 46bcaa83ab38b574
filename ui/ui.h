// The ui folder's public interface: the headers other folders may include, each stating its own calls
// and which thread may make them (the main thread, for all of them). Include this one header or the
// single headers it names; the folder's *_internal.h headers are for its own files and the tests.
#pragma once
// The menu pages: the page on show, its selected item, drawing, key handling and mouse hover.
#include "ui/menu.h"
// The console page and its command lines.
#include "ui/console.h"
// The race server client: the fixed-file check, connecting, the per-tick update, disconnecting.
#include "ui/net_client.h"
// The socket layer's end-of-run call.
#include "ui/udp.h"
