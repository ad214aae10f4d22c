// meshgen's parameter files of any bytes: each is refused with a one-line
// reason and no meshes, or gives the three meshes (which passed meshgen's own
// checks) and no reason; never a crash, a hang or an exception.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/meshgen/mesh_build.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMostParameterBytes) return 0;
    MeshParameters params;
    std::string error;
    std::vector<uint8_t> block;
    std::vector<std::string> report;
    const bool ok = ReadMeshParameters(std::string(reinterpret_cast<const char*>(data), size), &params, &error) &&
                    BuildMeshes(params, &block, &report, &error);
    // A refusal is one line that says why; a success has no reason and a mesh.
    if (ok == !error.empty() || error.find('\n') != std::string::npos || ok == block.empty()) __builtin_trap();
    return 0;
}
