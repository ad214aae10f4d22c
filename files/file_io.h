// File helpers shared by the program's capture and the command-line tools.
//
// Outputs behave as with every Unix tool. A regular file, or a name that does
// not exist yet, is written to a temporary file in the same folder and renamed
// over it only when everything was written: a failure leaves the old file as it
// was and nothing beside it, and a replaced file keeps its mode (a new one gets
// the umask's). A symbolic link is followed, and the file it leads to is the one
// replaced. Anything else (a character device such as /dev/null or /dev/full, a
// FIFO, a pipe or terminal behind /dev/stdout) is opened and written in place,
// and its write errors count. "-" is the standard output, and /dev/fd/N,
// /proc/self/fd/N and /dev/stdout name the program's own open descriptors: they
// are written in place through that descriptor, at its offset, whatever file it
// leads to (so `{ prog --shot 0 /dev/fd/1; echo more; } > f` keeps both).
// An existing regular file that may not be written is refused, as the shell's
// `>` refuses it (root may write it, as there). Temporaries are named after
// their output (".NAME.tmpXXXXXX"), held locked while in use, and one left by a
// killed run of the same output is removed by the next run.
//
// Inputs are read whole but never beyond the largest size their format allows,
// so /dev/zero or a sparse file of gigabytes is refused after a bounded read.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct OutputFile {
    std::string path;       // as named ("-" is the standard output)
    std::string target;     // the file the rename replaces (links followed)
    std::string temp_path;  // the temporary beside target; empty when written in place
    int fd = -1;
    bool in_place = false;  // a device, FIFO, pipe or the standard output
    bool seekable = false;  // positioned writes work (always for a temporary)
    uint64_t base = 0;      // where positioned writes count from (a descriptor's offset)
    bool reader_may_go = false;  // written in place to a reader of the user's (see OutputEndsOnClosedPipe)
};

// Whether an output could be opened, before any work is done: false, with a
// one-line reason (no such folder, a folder, no permission), when it cannot.
bool OutputCheck(const std::string& path, std::string* error);
// Whether outputs may be written without harm to the inputs or to each other:
// false, with a one-line reason, when they cannot. An output that is the same file as
// an input (same device and inode, as cp checks) or as another output is refused;
// names that do not exist yet clash when they lead to the same place. Devices,
// FIFOs and pipes never clash ("-" and /dev/null may appear twice).
bool OutputClash(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs, std::string* error);
// Opens the temporary file or the target itself; false with a one-line reason.
bool OutputOpen(OutputFile* out, const std::string& path, std::string* error);
// A program's interrupt flag (set by its signal handler): a write blocked on a
// FIFO or pipe whose reader has stalled gives up when a signal sets it.
extern const std::atomic<int>* OutputInterruptFlag;

// Appends bytes (waiting for room when the descriptor does not block); on
// failure the output is abandoned and *error says why.
bool OutputWrite(OutputFile* out, const void* data, size_t size, std::string* error);
// Writes bytes at an offset from the start (only when out->seekable); on
// failure the output is abandoned.
bool OutputWriteAt(OutputFile* out, uint64_t offset, const void* data, size_t size, std::string* error);
// Flushes a temporary file to the disk and closes it, or closes the target
// written in place; the temporary is not renamed yet. On failure it is removed.
bool OutputFinish(OutputFile* out, std::string* error);
// Renames a finished temporary over its target (nothing to do in place).
bool OutputPlace(OutputFile* out, std::string* error);
// OutputFinish and OutputPlace.
bool OutputCommit(OutputFile* out, std::string* error);
// Closes and removes the temporary file (safe at any time, also twice).
void OutputAbandon(OutputFile* out);

// What a program does when the reader of an output written in place (a pipe,
// the standard output) has gone: as cat and the other Unix tools, it ends by
// SIGPIPE at once, silently (status 141), unless whoever started it ignored
// SIGPIPE, in which case the write fails with one line ("Broken pipe") and the
// program ends with status 1. RunTool sets this; off, every write fails.
extern std::atomic<bool> OutputEndsOnClosedPipe;

// Several outputs replaced as a set: every file is written to its temporary
// first and the renames happen only when all of them were written.
struct OutputSet {
    std::vector<std::string> paths;
    std::vector<std::vector<uint8_t>> contents;
    void Add(const std::string& path, std::vector<uint8_t> bytes) {
        paths.push_back(path);
        contents.push_back(std::move(bytes));
    }
};
bool OutputSetCommit(const OutputSet& set, std::string* error);

// A new, empty file under a temporary name in the folder an output at `path`
// goes to, for a program run on our behalf to write (an encoder's output, a
// sound track it reads); OutputPlaceFinished puts it in place, OutputScratchRemove
// drops it. It stays locked (so no other run takes it for stale) until then.
// False with a one-line reason.
bool OutputScratchFile(const std::string& path, std::string* scratch, std::string* error);
void OutputScratchRemove(const std::string& scratch);

// Puts a finished file made elsewhere in the target's folder (such as a video
// an encoder wrote) at `path` as any other output: renamed into place with the
// mode kept when it is in the same folder as the target, else copied.
bool OutputPlaceFinished(const std::string& finished, const std::string& path, std::string* error);

// The whole of `size` bytes as one output.
bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error);
inline bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    return WriteWholeFile(path, bytes.data(), bytes.size(), error);
}

// A PNG of width x height pixels with 1 (grey) or 3 (red, green, blue) bytes per
// pixel, in memory.
bool EncodePng(int width, int height, int channels, const uint8_t* pixels, std::vector<uint8_t>* encoded);
// The same written as an output.
bool WritePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels, std::string* error);

// Reads a whole file of at most `limit` bytes. A folder, an unreadable file or
// one longer than the limit (found without reading more than the limit) gives
// false and a one-line reason, which names the limit as `limit_name` ("the 1 MB
// module image") when one is given.
bool ReadWholeFile(const std::string& path, size_t limit, std::string* contents, std::string* error,
                   const char* limit_name = nullptr);
bool ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>* contents, std::string* error,
                   const char* limit_name = nullptr);

// A tool's main: runs `body` and turns an exception that reaches it (memory
// exhausted, a library's failure) into a one-line error and status 1. A write
// error on the standard output (--help into /dev/full) is reported the same way.
// SIGXFSZ is ignored, so that a file size limit fails a write with one line.
int RunTool(const char* name, int (*body)(int, char**), int argc, char** argv);
