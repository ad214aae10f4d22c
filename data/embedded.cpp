// Lookup of the built-in files (the table is generated at build time).
#include "data/embedded.h"

#include <cstring>

extern const EmbeddedFile kEmbeddedFiles[];

const EmbeddedFile* EmbeddedFiles() { return kEmbeddedFiles; }

const EmbeddedFile* FindEmbeddedFile(const char* name) {
    for (const EmbeddedFile* f = kEmbeddedFiles; f->name; ++f)
        if (std::strcmp(f->name, name) == 0) return f;
    return nullptr;
}
