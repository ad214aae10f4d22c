// Memory routines shared by every subsystem.
#include "core/memory.h"

#include "platform/platform.h"

void* AllocBlock(size_t bytes) { return PlatAllocBlock(bytes); }

void FreeBlock(void* block) { PlatFreeBlock(block); }

void CopyBytes(void* destination, const void* source, size_t count) {
    auto* d = static_cast<uint8_t*>(destination);
    const auto* s = static_cast<const uint8_t*>(source);
    // Copies from the lowest address upward, one byte per step; a count of zero reads and writes
    // nothing.
    for (size_t i = 0; i < count; ++i) d[i] = s[i];
}

void FillBytes(void* destination, int32_t value, size_t count) {
    auto* d = static_cast<uint8_t*>(destination);
    // Only the low 8 bits are kept: a value of -1 fills with 0xFF, and 0x1234 fills with 0x34.
    const auto byte = static_cast<uint8_t>(uint32_t(value) & 0xFF);
    for (size_t i = 0; i < count; ++i) d[i] = byte;
}
