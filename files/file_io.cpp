// The output helper's parts that are the same on every system: whole files,
// sets of files, pictures and a tool's main. The system's own half is
// file_io_posix.cpp or file_io_windows.cpp.
#include "files/file_io.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "files/file_io_system.h"
#include "files/message_text.h"

namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Two identities match only when both are comparable and agree on existing: existing files by
// device and inode, missing names by their resolved place. IdentityOf marks only regular files and
// missing outputs as comparable, so devices, FIFOs and pipes never match anything.
bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    if (!a.comparable || !b.comparable || a.exists != b.exists) return false;
    return a.exists ? a.device == b.device && a.inode == b.inode : a.place == b.place;
}

}  // namespace

// OutputProblem gives an empty string when the output can be opened, else the one-line reason.
bool OutputCheck(const std::string& path, std::string* error) { return NoProblem(OutputProblem(path), error); }

// The reason is stored before the output is abandoned, and the result is always false, so a
// failing call can end with return AbandonWith(...).
bool AbandonWith(OutputFile* out, const std::string& reason, std::string* error) {
    *error = reason;
    OutputAbandon(out);
    return false;
}

namespace {

// Outputs are identified with links followed and inputs without. Each output is checked against
// every input and then against the outputs before it, so the first clash in output order is the
// one reported; an empty string means there is none.
std::string ClashOf(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    std::vector<FileIdentity> in, out;
    for (const std::string& path : inputs) in.push_back(IdentityOf(path, false));
    for (const std::string& path : outputs) out.push_back(IdentityOf(path, true));
    for (size_t o = 0; o < outputs.size(); ++o) {
        for (size_t i = 0; i < inputs.size(); ++i)
            if (SameFile(out[o], in[i]))
                return outputs[o] == inputs[i] ? Quoted(outputs[o]) + " is both an input and an output"
                                               : "the output " + Quoted(outputs[o]) + " is the input " +
                                                     Quoted(inputs[i]);
        for (size_t p = 0; p < o; ++p)
            if (SameFile(out[o], out[p]))
                return outputs[o] == outputs[p] ? Quoted(outputs[o]) + " is named as two outputs"
                                                : "the outputs " + Quoted(outputs[p]) + " and " + Quoted(outputs[o]) +
                                                      " are the same file";
    }
    return std::string();
}

}  // namespace

bool OutputClash(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs, std::string* error) {
    return NoProblem(ClashOf(inputs, outputs), error);
}

// OutputPlace runs only when OutputFinish succeeded.
bool OutputCommit(OutputFile* out, std::string* error) { return OutputFinish(out, error) && OutputPlace(out, error); }

// Each path is paired with contents at the same index, which Add keeps in step. Every file is
// opened, written and finished before the first rename, so a write failure leaves every target as
// it was.
bool OutputSetCommit(const OutputSet& set, std::string* error) {
    std::vector<OutputFile> outs(set.paths.size());
    // Abandoning a default OutputFile (fd -1, no temporary) does nothing, so outputs not yet
    // opened can be included.
    auto abandon_all = [&] {
        for (OutputFile& o : outs) OutputAbandon(&o);
    };
    for (size_t i = 0; i < outs.size(); ++i) {
        const std::vector<uint8_t>& bytes = set.contents[i];
        if (!OutputOpen(&outs[i], set.paths[i], error) || !OutputWrite(&outs[i], bytes.data(), bytes.size(), error) ||
            !OutputFinish(&outs[i], error)) {
            abandon_all();
            return false;
        }
    }
    for (OutputFile& o : outs)
        if (!OutputPlace(&o, error)) {
            abandon_all();
            return false;
        }
    return true;
}

// A failing step stops the chain, and each step abandons the temporary on its own failure.
bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error) {
    OutputFile out;
    return OutputOpen(&out, path, error) && OutputWrite(&out, data, size, error) && OutputCommit(&out, error);
}

bool EncodePng(int width, int height, int channels, const uint8_t* pixels, std::vector<uint8_t>* encoded) {
    // On failure, encoded may still hold the bytes written before the error.
    encoded->clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // libpng reports an error by jumping back here, after which the structures are freed and false
    // is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Each chunk the encoder produces is appended to the vector; no flush function is needed for
    // memory.
    png_set_write_fn(
        png, encoded,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    // Any channel count other than 1 is written as RGB, 3 bytes per pixel.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * size_t(width) * size_t(channels)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
              std::string* error) {
    std::vector<uint8_t> encoded;
    if (!EncodePng(width, height, channels, pixels, &encoded)) {
        *error = "cannot encode the picture for " + Quoted(path);
        return false;
    }
    return WriteWholeFile(path, encoded, error);
}

int RunTool(const char* name, int (*body)(int, char**), int argc, char** argv) {
    // This comes first: it ignores SIGXFSZ and records whether SIGPIPE ends the program, before
    // body writes anything.
    ToolProcessStart(&argc, &argv);
    // An exception that escapes body leaves this failure status.
    int status = 1;
    try {
        status = body(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", name);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unexpected failure\n", name);
    }
    // What went to the standard output (--help, --version) must have arrived.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write to the standard output: %s\n", name, std::strerror(errno));
        // A failure status from body is kept; only success becomes 1.
        if (status == 0) status = 1;
    }
    return status;
}
