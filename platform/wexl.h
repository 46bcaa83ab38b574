// WEXL: the platform library beneath all game code. Include this one header.
#pragma once
#include "platform/wexl_base.h"
#include "platform/wexl_window.h"
#include "platform/wexl_audio.h"
