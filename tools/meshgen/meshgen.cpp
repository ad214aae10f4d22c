// Builds the three stored meshes from a parameter file and writes them into
// meshes.bin in an output folder, one after another, each followed by one byte 0
// (each: int16 vertex count, face count, vertices, faces; little-endian), after
// checking their counts, extents, closedness and winding.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "tools/meshgen/mesh_build.h"

namespace {

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: meshgen PARAMETERS OUTPUT-FOLDER\n"
                 "Builds the three stored meshes from the parameter file (tools/meshgen/meshes.txt)\n"
                 "and writes them into meshes.bin in the folder, each followed by a byte 0.\n");
}

int Main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        Usage(stderr);
        return 2;
    }
    const std::string input = argv[1], output = std::string(argv[2]) + "/meshes.bin";
    std::string clash;
    if (!OutputClash({input}, {output}, &clash)) {
        std::fprintf(stderr, "meshgen: %s\n", clash.c_str());
        return 2;
    }
    std::string text, error;
    if (!ReadWholeFile(input, kMostParameterBytes, &text, &error, "the 1 MB a parameter file may have")) {
        std::fprintf(stderr, "meshgen: %s\n", error.c_str());
        return 1;
    }
    MeshParameters params;
    if (!ReadMeshParameters(text, &params, &error)) {
        std::fprintf(stderr, "meshgen: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    std::vector<uint8_t> block;
    std::vector<std::string> report;
    if (!BuildMeshes(params, &block, &report, &error)) {
        std::fprintf(stderr, "meshgen: %s\n", error.c_str());
        return 1;
    }
    if (!WriteWholeFile(output, block, &error)) {
        std::fprintf(stderr, "meshgen: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& line : report) std::fprintf(stderr, "meshgen: %s\n", line.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return RunTool("meshgen", Main, argc, argv); }
