// WEXL audio output: drivers, sounds and the software mixer.
#pragma once

struct WexlAudio;

// Closes the output.
void wexl_audio_close(WexlAudio *audio);
