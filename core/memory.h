// Memory routines shared by every subsystem: long-lived blocks and the plain
// byte copy and fill the ported routines were written against.
#pragma once

#include <cstddef>
#include <cstdint>

// A zero-filled block (callers do not check for null).
void* AllocBlock(size_t bytes);
void FreeBlock(void* block);
// Copies count bytes forward, one at a time; no overlap handling.
void CopyBytes(void* destination, const void* source, size_t count);
// Sets count bytes to the low 8 bits of value.
void FillBytes(void* destination, int32_t value, size_t count);
