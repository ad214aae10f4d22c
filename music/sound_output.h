// Sound output and player control (placeholder until the music engine lands).
#pragma once

#include <cstdint>

// Fills the ModuleImage: the built-in module followed by its decoded samples.
void BuildModuleImage(uint8_t* module_image);
// Loads the module and starts the silent mixing thread; all bits set on success, 0 on failure.
uint32_t SoundSystemStart(uint8_t* module_image);
// Ends the mixing thread and releases the sound device.
void SoundSystemStop();
// Starts the song at an order (does nothing while playing).
void PlayerPlay(int32_t order);
// Stops the song; the thread renders silence.
void PlayerStop();
