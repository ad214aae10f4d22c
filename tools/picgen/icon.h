// The program's icon for the desktop's menus: the logo's emblem glowing on a
// rounded night tile, drawn at any size (the installed ones are 256 and 48).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// size x size pixels of red, green, blue and alpha; transparent outside the tile.
std::vector<uint8_t> DrawIcon(int size);

// Writes the icon as a PNG through a temporary file renamed at the end.
bool WriteIconPng(const std::string& path, int size);

// picgen --icon SIZE OUT.png: the arguments after --icon; returns the exit status.
int IconCommand(int argc, char** argv);
