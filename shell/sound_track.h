// The sound track of an offline run: the sound device and the mixing passes on
// the headless driver's virtual clock, on the mixing schedule of a live run
// (music/sound_output.h). The track is the bytes the play cursor passes, so
// picture and sound keep the alignment a listener hears live.
#pragma once

#include <cstdint>
#include <string>

// Runs the clock from 0 to DemoClock `clock_to`, a mixing pass every 20 ms, and
// writes the bytes the play cursor passes from `clock_from` on to a WAV output
// at `path`. The clock is left at clock_to. False with a one-line reason, or
// when a stop signal came (nothing is left behind either way).
bool WriteSoundTrack(int64_t clock_from, int64_t clock_to, const std::string& path, std::string* error);
