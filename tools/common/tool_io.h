// File helpers shared by the command-line tools: whole-file reads, and writes
// that never leave a half-written file behind (a temporary name, then a rename).
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

inline bool ReadWholeFile(const char* path, std::string* contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    contents->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes to PATH.tmp and renames it over PATH; on any failure nothing is left.
inline bool WriteWholeFile(const char* path, const void* data, size_t size) {
    const std::string temp = std::string(path) + ".tmp";
    FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(data, 1, size, out) == size;
    ok = (std::fclose(out) == 0) && ok;
    if (ok && std::rename(temp.c_str(), path) == 0) return true;
    std::remove(temp.c_str());
    return false;
}
