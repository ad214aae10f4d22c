// Files under data/, built into the program as byte arrays.
#pragma once

#include <cstddef>
#include <cstdint>

struct EmbeddedFile {
    const char* name;  // path below data/, e.g. "meshes/meshes.bin"
    const uint8_t* bytes;
    size_t size;
};

// The built-in file of that name, or null when there is none.
const EmbeddedFile* FindEmbeddedFile(const char* name);
// All built-in files, ending with an entry whose name is null.
const EmbeddedFile* EmbeddedFiles();
