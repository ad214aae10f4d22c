// Placeholder sound output: silent until the music engine lands.
#include "music/sound_output.h"

void BuildModuleImage(uint8_t*) {}
uint32_t SoundSystemStart(uint8_t*) { return 0; }
void SoundSystemStop() {}
void PlayerPlay(int32_t) {}
void PlayerStop() {}
