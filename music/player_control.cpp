// Starting and stopping the song. The main thread writes the whole song state
// before it raises the playing flag; the mixing thread looks at the flag once per
// pass. A restart waits for a pass that may still be playing the old song.
#include <cstring>

#include "music/player.h"
#include "platform/platform.h"

void PlayerPlay(int32_t order) {
    PlayerState* s = Player;
    if (!s || !s->loaded || s->playing.load()) return;
    while (s->rendering.load()) PlatSleep(1);  // a pass that began before the last stop
    s->pending_order = order;
    s->current_order = uint32_t(order);
    s->current_row = 0;
    std::memset(static_cast<void*>(s->channels), 0, sizeof s->channels);
    for (int c = 0; c < 32; ++c) s->channels[c].panning = s->header.channel_panning[c];
    s->global_volume = 64;
    s->pending_row = 0;
    s->speed = s->header.initial_speed;
    s->tick_counter = uint8_t(s->speed - 1);
    s->tempo = s->header.initial_tempo;
    s->playing.store(1);
}

void PlayerStop() {
    PlayerState* s = Player;
    if (s && s->playing.load()) s->playing.store(0);
}
