// The output helper on Windows: wide-character paths, handles behind C runtime
// descriptors, and files put in place by MoveFileExW, which replaces the old
// file in one step (never deleted first). A temporary in use is held open
// without sharing it exclusively: a later run that can open one of the same
// output's temporaries exclusively knows that its maker has gone, and removes it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/windows_text.h"
#include "files/file_io.h"
#include "files/file_io_system.h"

namespace {

// Wraps a name in single quotes, as every message in this file shows it, e.g. 'C:\out.wav'.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Builds the message all write failures share, e.g. "cannot write 'x.wav': " followed by the
// system's text for the error code.
std::string CannotWrite(const std::string& path, DWORD error) {
    return "cannot write " + Quoted(path) + ": " + SystemMessage(error);
}

// Both separators count, so "a/b\c" splits at the backslash and "a\b/c" at the slash.
size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"/\\"); }

// A separator at the start or right after a drive letter is kept, so "C:\out.wav" gives "C:\" and
// "\out.wav" gives "\", not "C:" or an empty folder; "a\b.wav" gives "a"; a bare name gives ".".
std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = LastSeparator(path);
    if (slash == std::wstring::npos) return L".";
    return slash == 0 || (slash == 2 && path[1] == L':') ? path.substr(0, slash + 1) : path.substr(0, slash);
}

// The part after the last separator, e.g. "C:\dir\x.wav" gives "x.wav"; a name without one is
// returned whole.
std::wstring LeafOf(const std::wstring& path) {
    const size_t slash = LastSeparator(path);
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A backslash is added only when the folder does not already end in a separator: Joined("C:\",
// "a") is "C:\a", Joined(".", "a") is ".\a", and an empty folder yields the leaf alone.
std::wstring Joined(const std::wstring& folder, const std::wstring& leaf) {
    const wchar_t last = folder.empty() ? L'\\' : folder.back();
    return folder + (last == L'\\' || last == L'/' ? L"" : L"\\") + leaf;
}

// What a name leads to now, looked at through a handle that asks for nothing.
struct Existing {
    bool exists = false;
    DWORD type = FILE_TYPE_UNKNOWN;  // FILE_TYPE_DISK for files
    BY_HANDLE_FILE_INFORMATION info = {};
    std::wstring final_path;  // links and junctions followed
    DWORD error = 0;          // why it could not be looked at, when it exists
};

// Opening with no access rights and every share mode lets the look succeed while others hold the
// file, and backup semantics let folders open too. Only "file not found" and "path not found" mean
// nothing is there; any other failure, such as access denied, counts as something existing that
// could not be examined, with the code kept in error.
Existing LookAt(const std::wstring& path) {
    Existing e;
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            e.exists = true;
            e.error = error;
        }
        return e;
    }
    e.exists = true;
    e.type = GetFileType(h);
    if (e.type == FILE_TYPE_DISK) {
        GetFileInformationByHandle(h, &e.info);
        // The final path is kept only when it fits: a result of 0 or of 32768 and more leaves
        // final_path empty, and callers then use the name as given.
        wchar_t final_path[32768];
        const DWORD n = GetFinalPathNameByHandleW(h, final_path, 32768, FILE_NAME_NORMALIZED);
        if (n > 0 && n < 32768) e.final_path.assign(final_path, n);
    }
    CloseHandle(h);
    return e;
}

bool IsFolder(const Existing& e) {
    return e.type == FILE_TYPE_DISK && (e.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Where an output goes, worked out before anything is opened.
struct Plan {
    // Set for outputs that are written directly rather than through a temporary and a rename.
    bool in_place = false;  // "-", a device (NUL, CON) or a pipe
    bool standard_output = false;
    std::wstring target;    // the file a rename replaces
};

// The checks run in a fixed order: empty name, "-", a name that exists but could not be examined,
// a folder, a device or pipe (written in place), a read-only file (refused); only then is a disk
// file, existing or not, given a rename target.
bool MakePlan(const std::string& path, Plan* plan, std::string* error) {
    if (path.empty()) {
        *error = "the output needs a file name";
        return false;
    }
    if (path == "-") {
        plan->in_place = plan->standard_output = true;
        return true;
    }
    const std::wstring wide = Wide(path);
    const Existing e = LookAt(wide);
    if (e.exists && e.error) {
        *error = CannotWrite(path, e.error);
        return false;
    }
    if (IsFolder(e)) {
        *error = Quoted(path) + " is a folder";
        return false;
    }
    if (e.exists && e.type != FILE_TYPE_DISK) {
        plan->in_place = true;
        return true;
    }
    // A read-only file is refused, as the console's > refuses it.
    if (e.exists && (e.info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        *error = CannotWrite(path, ERROR_ACCESS_DENIED);
        return false;
    }
    // With a final path known, the rename replaces the file a link or junction leads to and leaves
    // the link itself where it is; a name that does not exist yet is used as given.
    plan->target = e.exists && !e.final_path.empty() ? e.final_path : wide;
    return true;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The start of the temporaries of an output named `leaf`: ".LEAF.tmp".
std::wstring TemporaryPrefix(const std::wstring& leaf) { return L"." + leaf.substr(0, 244) + L".tmp"; }

// Removes the temporaries of runs of the same output that have gone: one that
// can be opened without sharing is held by nobody.
void RemoveStaleTemporaries(const std::wstring& folder, const std::wstring& prefix) {
    WIN32_FIND_DATAW found;
    // The pattern asks for the prefix and six more characters; the length check below keeps only
    // names of exactly that form, as CreateTemporary makes them, and folders are passed over.
    HANDLE search = FindFirstFileW(Joined(folder, prefix + L"??????").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name.size() != prefix.size() + 6 || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // A request with no sharing fails while any run still holds the temporary open, since
        // every holder keeps its own handle; when it succeeds, delete-on-close removes the file at
        // the CloseHandle below. Opening the reparse point itself means a link with such a name is
        // removed, not what it leads to.
        HANDLE h = CreateFileW(Joined(folder, name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// A new temporary beside `named`, held open (shared for reading, writing and
// renaming, but never exclusively) for as long as the handle lives.
HANDLE CreateTemporary(const std::wstring& named, std::wstring* name, DWORD access) {
    // The prefix is "." + leaf cut to 244 characters + ".tmp", so with six letters a name is at
    // most 1 + 244 + 4 + 6 = 255 characters. The counter makes repeated calls in one process start
    // from different seeds.
    static std::atomic<uint32_t> counter{0};
    static const wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::wstring folder = FolderOf(named), prefix = TemporaryPrefix(LeafOf(named));
    RemoveStaleTemporaries(folder, prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        // Mixing the clock, the process id and the counter makes two runs, or two calls in one
        // run, unlikely to try the same six letters.
        uint32_t x = uint32_t(now.QuadPart) ^ (uint32_t(GetCurrentProcessId()) * 2654435761u) ^
                     (counter.fetch_add(1) * 0x9E3779B9u);
        std::wstring candidate = prefix;
        for (int i = 0; i < 6; ++i) {
            // Each letter comes from one linear congruential step; the upper bits, taken modulo
            // 62, pick one of kLetters' 62 characters.
            x = x * 1664525u + 1013904223u;
            candidate += kLetters[(x >> 16) % 62];
        }
        *name = Joined(folder, candidate);
        HANDLE h = CreateFileW(name->c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name already taken leads to another try; success, or any other failure with its
        // error still in GetLastError, returns at once.
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    // After 100 names in a row were taken, callers see ERROR_FILE_EXISTS as the reason.
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// The scratch files handed out, each with the handle that keeps it from being
// taken for stale.
std::vector<std::pair<std::string, HANDLE>> g_scratch_holds;

// An exact string match against the names OutputScratchFile handed out; a differently spelled name
// for the same file is not found.
bool HeldScratch(const std::string& path) {
    for (const auto& [scratch, handle] : g_scratch_holds)
        if (scratch == path) return true;
    return false;
}

// Closing the hold lets another run's RemoveStaleTemporaries take the file for stale. Only the
// first entry with this name goes, and the loop returns at once because erase invalidates the
// iterator.
void ReleaseScratch(const std::string& scratch) {
    for (auto it = g_scratch_holds.begin(); it != g_scratch_holds.end(); ++it)
        if (it->first == scratch) {
            CloseHandle(it->second);
            g_scratch_holds.erase(it);
            return;
        }
}

}  // namespace

// In-place outputs need no folder. For the rest, the folder of the rename target must exist now,
// e.g. "out\x.wav" without a folder "out" gives "no such folder for 'out\x.wav'".
std::string OutputProblem(const std::string& path) {
    Plan plan;
    std::string error;
    if (!MakePlan(path, &plan, &error)) return error;
    if (plan.in_place) return std::string();
    const Existing folder = LookAt(FolderOf(plan.target));
    if (!IsFolder(folder)) return "no such folder for " + Quoted(path);
    return std::string();
}

// The standard output and names that exist but could not be examined are never comparable. An
// existing disk file is known by its volume serial number and its 64-bit file index, made of the
// high half shifted up 32 bits and the low half. A name that does not exist yet is comparable only
// as an output, by its full path.
FileIdentity IdentityOf(const std::string& path, bool output) {
    FileIdentity id;
    if (path == "-") return id;
    const std::wstring wide = Wide(path);
    const Existing e = LookAt(wide);
    if (e.exists) {
        id.comparable = e.type == FILE_TYPE_DISK && !IsFolder(e) && !e.error;
        id.exists = true;
        id.device = e.info.dwVolumeSerialNumber;
        id.inode = uint64_t(e.info.nFileIndexHigh) << 32 | e.info.nFileIndexLow;
        return id;
    }
    if (!output) return id;
    wchar_t full[32768];
    const DWORD n = GetFullPathNameW(wide.c_str(), 32768, full, nullptr);
    id.comparable = true;
    std::wstring place = n > 0 && n < 32768 ? std::wstring(full, n) : wide;
    CharLowerBuffW(place.data(), DWORD(place.size()));  // names that differ only in case are one file here
    id.place = Utf8(place);
    return id;
}

// The output is reset first, so fields of an earlier use never carry over. A held scratch name is
// checked before MakePlan, so it is opened and truncated where it is: no temporary, and
// OutputPlace later has nothing to do.
bool OutputOpen(OutputFile* out, const std::string& path, std::string* error) {
    *out = OutputFile{};
    out->path = path;
    if (HeldScratch(path)) {
        // One of our scratch files (a sound track for the encoder): written in
        // place, as a file that is open elsewhere cannot be replaced here.
        HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            *error = CannotWrite(path, GetLastError());
            return false;
        }
        out->fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        out->in_place = out->seekable = true;
        return true;
    }
    Plan plan;
    if (!MakePlan(path, &plan, error)) return false;
    out->in_place = plan.in_place;
    out->reader_may_go = plan.in_place;
    if (plan.standard_output) {
        // A duplicate of descriptor 1, so OutputFinish closing out->fd leaves the process's own
        // standard output open.
        out->fd = _dup(1);
        if (out->fd < 0) {
            *error = CannotWrite(path, ERROR_INVALID_HANDLE);
            return false;
        }
        out->seekable = GetFileType(HandleOf(out->fd)) == FILE_TYPE_DISK;
        // When the standard output is a file already at position 1000, base becomes 1000 and
        // OutputWriteAt's offset 0 lands there, not at the start of the file.
        if (out->seekable) out->base = uint64_t(_lseeki64(out->fd, 0, SEEK_CUR));
        return true;
    }
    if (plan.in_place) {
        // Devices and pipes are opened as they are, without a temporary; without delete sharing,
        // since nothing renames them.
        HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            *error = CannotWrite(path, GetLastError());
            return false;
        }
        out->fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        return true;
    }
    std::wstring temp;
    // Disk outputs go to a new temporary in the target's folder, so the rename in OutputPlace
    // stays on one volume; the C runtime descriptor takes over the handle, and _close releases
    // both.
    HANDLE h = CreateTemporary(plan.target, &temp, GENERIC_WRITE);
    if (h == INVALID_HANDLE_VALUE) {
        *error = CannotWrite(path, GetLastError());
        return false;
    }
    out->target = Utf8(plan.target);
    out->temp_path = Utf8(temp);
    out->fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    out->seekable = true;
    return true;
}

// When set, a nonzero value stops OutputWrite before its next piece; null means writes are never
// interrupted.
const std::atomic<int>* OutputInterruptFlag = nullptr;
std::atomic<bool> OutputEndsOnClosedPipe{false};  // Windows has no SIGPIPE: a closed pipe is a write error

// Writes go in pieces of at most 1 MiB (1048576 bytes), so a 3.5 MiB buffer takes at least four
// WriteFile calls, each preceded by a look at the interrupt flag. A call that reports success but
// writes nothing ends the output, so the loop cannot spin forever.
bool OutputWrite(OutputFile* out, const void* data, size_t size, std::string* error) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    HANDLE h = HandleOf(out->fd);
    while (size > 0) {
        if (OutputInterruptFlag && OutputInterruptFlag->load(std::memory_order_relaxed) != 0)
            return AbandonWith(out, "interrupted while writing " + Quoted(out->path), error);
        DWORD n = 0;
        const DWORD piece = size > (1u << 20) ? (1u << 20) : DWORD(size);
        if (!WriteFile(h, bytes, piece, &n, nullptr)) {
            const DWORD failure = GetLastError();
            if (failure == ERROR_OPERATION_ABORTED) continue;  // a stop request woke it: the flag says so
            return AbandonWith(out, CannotWrite(out->path, failure), error);
        }
        if (n == 0) return AbandonWith(out, CannotWrite(out->path, ERROR_WRITE_FAULT), error);
        bytes += n;
        size -= n;
    }
    return true;
}

bool OutputWriteAt(OutputFile* out, uint64_t offset, const void* data, size_t size, std::string* error) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    HANDLE h = HandleOf(out->fd);
    // A synchronous WriteFile with an OVERLAPPED offset also moves the file pointer, so the
    // position is saved here and restored after the loop; OutputWrite then continues where it left
    // off.
    const LONGLONG end = _lseeki64(out->fd, 0, SEEK_CUR);  // positioned writes move it on Windows
    while (size > 0) {
        // Offsets count from base, the output's own start, and the 64-bit position is split into
        // the two 32-bit halves OVERLAPPED takes.
        const uint64_t at = out->base + offset;
        OVERLAPPED where = {};
        where.Offset = DWORD(at & 0xFFFFFFFFu);
        where.OffsetHigh = DWORD(at >> 32);
        DWORD n = 0;
        if (!WriteFile(h, bytes, size > (1u << 20) ? (1u << 20) : DWORD(size), &n, &where) || n == 0)
            return AbandonWith(out, CannotWrite(out->path, n == 0 ? GetLastError() : ERROR_WRITE_FAULT), error);
        bytes += n;
        size -= n;
        offset += n;
    }
    _lseeki64(out->fd, end, SEEK_SET);
    return true;
}

// Clearing fd before closing means a later OutputAbandon, including the one inside AbandonWith,
// never closes the descriptor twice. Only temporaries are flushed, so their bytes are on disk
// before the rename; a second call returns true at once.
bool OutputFinish(OutputFile* out, std::string* error) {
    if (out->fd < 0) return true;
    const int fd = out->fd;
    out->fd = -1;
    if (!out->in_place && !FlushFileBuffers(HandleOf(fd))) {
        const DWORD failure = GetLastError();
        _close(fd);
        return AbandonWith(out, CannotWrite(out->path, failure), error);
    }
    _close(fd);
    return true;
}

// An output without a temporary is already where it belongs. Clearing temp_path after the move
// keeps a later OutputAbandon from deleting the file just put in place; when the move fails,
// AbandonWith removes the temporary and the old file is left as it was.
bool OutputPlace(OutputFile* out, std::string* error) {
    if (out->temp_path.empty()) return true;
    if (!MoveFileExW(Wide(out->temp_path).c_str(), Wide(out->target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return AbandonWith(out, CannotWrite(out->path, GetLastError()), error);
    out->temp_path.clear();
    return true;
}

// Calling this again does nothing further, since fd and temp_path are cleared here.
void OutputAbandon(OutputFile* out) {
    if (out->fd >= 0) _close(out->fd);
    out->fd = -1;
    if (!out->temp_path.empty()) DeleteFileW(Wide(out->temp_path).c_str());
    out->temp_path.clear();
}

// The scratch file gets the output's temporary prefix in the target's folder, e.g.
// "C:\music\.song.flac.tmp" and six letters for "C:\music\song.flac"; for "-" it goes to the
// current folder. Its handle is kept in g_scratch_holds, so other runs' cleanup leaves it alone
// and OutputOpen writes it in place.
bool OutputScratchFile(const std::string& path, std::string* scratch, std::string* error) {
    Plan plan;
    if (!MakePlan(path, &plan, error)) return false;
    std::wstring name;
    HANDLE h = CreateTemporary(plan.in_place ? Wide(path) : plan.target, &name, GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE) {
        *error = "cannot make a temporary file in the folder of " + Quoted(path) + ": " + SystemMessage(GetLastError());
        return false;
    }
    *scratch = Utf8(name);
    g_scratch_holds.emplace_back(*scratch, h);
    return true;
}

void OutputScratchRemove(const std::string& scratch) {
    // The hold is closed before the delete, so no handle of this process keeps the name in
    // existence afterwards.
    ReleaseScratch(scratch);
    DeleteFileW(Wide(scratch).c_str());
}

// A disk target gets the finished file by a move that, with MOVEFILE_COPY_ALLOWED, may copy across
// volumes. A device, pipe or the standard output gets its bytes read whole into memory and written
// out, and only then is the scratch file removed; when either step fails, the scratch file is
// kept.
bool OutputPlaceFinished(const std::string& finished, const std::string& path, std::string* error) {
    Plan plan;
    if (!MakePlan(path, &plan, error)) return false;
    if (!plan.in_place) {
        ReleaseScratch(finished);
        if (MoveFileExW(Wide(finished).c_str(), plan.target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH | MOVEFILE_COPY_ALLOWED))
            return true;
        *error = CannotWrite(path, GetLastError());
        return false;
    }
    std::string bytes;
    if (!ReadWholeFile(finished, size_t(1) << 62, &bytes, error)) return false;
    if (!WriteWholeFile(path, bytes.data(), bytes.size(), error)) return false;
    OutputScratchRemove(finished);
    return true;
}

namespace {

// Disk files are refused by their size before anything is read, and folders are refused outright;
// pipes and other streams are measured while they are read. Example: with a limit of 100 and
// pieces of 60 and 50 bytes, 50 exceeds the 40 left, so reading stops, the contents are cleared
// and the error names the limit.
template <typename Bytes>
bool ReadBounded(const std::string& path, size_t limit, Bytes* contents, std::string* error, const char* limit_name) {
    contents->clear();
    auto cannot = [&](DWORD failure) {
        *error = "cannot read " + Quoted(path) + ": " + SystemMessage(failure);
        return false;
    };
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return cannot(GetLastError());
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    if (disk && GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        *error = "cannot read " + Quoted(path) + ": Is a directory";
        return false;
    }
    bool too_large = disk && ((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow) > limit;
    static uint8_t buffer[65536];
    while (!too_large) {
        DWORD n = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
            const DWORD failure = GetLastError();
            if (failure == ERROR_BROKEN_PIPE) break;  // the writer of a pipe is done
            CloseHandle(h);
            return cannot(failure);
        }
        if (n == 0) break;
        // Comparing against the room left, instead of adding n to the size, cannot overflow, and
        // the contents never grow past the limit.
        if (size_t(n) > limit - contents->size()) too_large = true;
        else contents->insert(contents->end(), buffer, buffer + n);
    }
    CloseHandle(h);
    if (too_large) {
        contents->clear();
        *error = Quoted(path) + " is larger than " +
                 (limit_name ? std::string(limit_name) : std::to_string(limit) + " bytes");
        return false;
    }
    return true;
}

// The UTF-8 arguments and the pointers handed out as argv; both stay alive for the rest of the
// process, as the caller goes on using argv.
std::vector<std::string> g_arguments;
std::vector<char*> g_argument_pointers;

}  // namespace

bool ReadWholeFile(const std::string& path, size_t limit, std::string* contents, std::string* error,
                   const char* limit_name) {
    return ReadBounded(path, limit, contents, error, limit_name);
}

bool ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>* contents, std::string* error,
                   const char* limit_name) {
    return ReadBounded(path, limit, contents, error, limit_name);
}

void ToolProcessStart(int* argc, char*** argv) {
    // A program without a console of its own (started by a double click) shows
    // none; started from a console, it writes there what is not redirected.
    if (!GetConsoleWindow() && AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
        // Only handles that are missing are reopened on the console; a standard output or error
        // already redirected to a file or pipe is left as it is.
        if (!out || out == INVALID_HANDLE_VALUE) (void)!std::freopen("CONOUT$", "w", stdout);
        if (!err || err == INVALID_HANDLE_VALUE) (void)!std::freopen("CONOUT$", "w", stderr);
    }
    // Console output is read as UTF-8, matching the strings the program writes.
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);  // a sound track or a picture on the standard output
    // The arguments as the system has them, in UTF-16, made UTF-8.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // When the command line cannot be split, argc and argv stay as the runtime gave them.
    if (!wide) return;
    g_arguments.clear();
    for (int i = 0; i < count; ++i) g_arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    g_argument_pointers.clear();
    // The pointers are taken only after every string has been added, so no later growth of
    // g_arguments can move the text they point to; the final null ends the list as a C argv does.
    for (std::string& a : g_arguments) g_argument_pointers.push_back(a.data());
    g_argument_pointers.push_back(nullptr);
    *argc = count;
    *argv = g_argument_pointers.data();
}
