// The output helper's system half as its shared half sees it: what file_io.cpp
// needs from file_io_posix.cpp or file_io_windows.cpp beyond file_io.h.
#pragma once

#include <cstdint>
#include <string>

// What a tool's main (RunTool) does first, the system's way: on POSIX systems
// SIGXFSZ is ignored and whether SIGPIPE ends the program is taken from the
// caller; on Windows the arguments become UTF-8, the standard streams binary,
// and a console the program was started from receives its output.
void ToolProcessStart(int* argc, char*** argv);

// Why an output could not be opened, the system's way: "" when it can.
std::string OutputProblem(const std::string& path);

struct OutputFile;
// Gives up an output on a failure: the reason into *error, the output
// abandoned (its temporary removed); false, for the failing call to return.
bool AbandonWith(OutputFile* out, const std::string& reason, std::string* error);

// What a name stands for when outputs and inputs are compared: an existing
// regular file by its device and inode (volume and file index on Windows), a
// name still to be made by the place it will be made at; anything else
// (devices, FIFOs, pipes) is never compared.
struct FileIdentity {
    bool comparable = false;
    bool exists = false;
    uint64_t device = 0, inode = 0;
    std::string place;
};
FileIdentity IdentityOf(const std::string& path, bool output);
