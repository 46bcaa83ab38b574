// The audio driver interface.
#include "platform/wexl_audio.h"

void wexl_audio_close(WexlAudio *) {}
