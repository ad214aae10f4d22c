// Controls of the browser driver (WebAssembly build only): the page's own
// requests and a picture put straight on the page's canvas.
#pragma once

#include <cstdint>

void PlatWebShowPicture(const uint32_t* pixels, int width, int height);
// Puts a tightly packed 0x00RRGGBB picture on the page's canvas as it is.
void PlatWebRequestClose();
// The page's stop control: a close request for the window at the next pump.
double PlatWebLastPresentMs();
// What the last present of a frame took, in ms (the conversion and the canvas).
bool PlatWebSoundRunning();
// True while the page's audio graph reads the sound ring.
double PlatWebSoundFramesRead();
// Ring frames the play cursor has passed since the sound opened (it does not wrap).
void PlatWebSoundFeed(uint32_t written_to);
// After a mixing pass: hands the ring's bytes written since the last call, up to
// offset `written_to`, to the audio graph when it plays a copy of the ring (an
// AudioWorklet), with whether the ring plays and whether the page is hidden.
