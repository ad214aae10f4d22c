// What the player needs from the shell and platform, for the fuzz targets that
// are built without the rest of the program.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/platform.h"
#include "shell/shell.h"

void* AllocBlock(size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }
void FreeBlock(void* block) { std::free(block); }
void CopyBytes(void* destination, const void* source, size_t count) { std::memmove(destination, source, count); }
void FillBytes(void* destination, int32_t value, size_t count) { std::memset(destination, value & 0xFF, count); }
void PlatSleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
