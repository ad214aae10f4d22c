// The three stored meshes, built from meshgen's parameter file
// (tools/meshgen/meshes.txt). Every refusal is returned as a one-line reason,
// never by ending the process, and the work of any file is bounded by the
// meshes' fixed sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The parameter file is a few dozen lines; anything near this is not one.
constexpr size_t kMostParameterBytes = 1 << 20;
// shell.bump lines at most.
constexpr size_t kMostBumps = 64;

// A parameter as read: its numbers and the line they were on.
struct MeshParameter {
    std::vector<double> values;
    int line = 0;
};

struct MeshParameters {
    std::map<std::string, MeshParameter> single;  // every key that is given once
    std::vector<MeshParameter> bumps;             // shell.bump, once per bump
};

// Reads a parameter file: one key and its numbers a line, '#' starts a comment.
// Every key must be known and given once (shell.bump up to kMostBumps times),
// with as many numbers as it takes, each inside its range and whole where it
// counts something or is stored as it is; the values that depend on each other
// must agree (a box's ends, the moon's bite cutting its outer circle), and the
// counts must give each mesh the vertices and faces it has. False with
// "line N: reason" (or "KEY is missing") in *error.
bool ReadMeshParameters(const std::string& text, MeshParameters* params, std::string* error);

// Builds the three meshes from checked parameters and gives them packed one
// after another, each followed by a byte 0, once each has passed its checks
// (counts, extents, closedness, winding, distance from the centre); *report
// gets a line describing each mesh. False with a one-line reason, and both
// left empty.
bool BuildMeshes(const MeshParameters& params, std::vector<uint8_t>* block, std::vector<std::string>* report,
                 std::string* error);
