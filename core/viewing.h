// How the viewer asked to see the presentation. Set by the command line, a key
// or the page before and between frames; the director and the effects read it.
#pragma once

// The reduced-flash ("gentle") mode: strobes, flashes and hard cuts of light
// become slower pulses and smaller swings, so that no second of the show passes
// the general-flash or red-flash threshold. Off, every frame is as always.
extern bool GentleMode;
