// The encoder process on Windows: ffmpeg.exe from PATH, started with
// CreateProcessW on a command line quoted as its C runtime reads it, its
// standard input an anonymous pipe and its standard error an unnamed file.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "platform/windows_text.h"
#include "shell/encoder.h"

namespace {

// One argument as CommandLineToArgvW and the C runtime split it again.
std::wstring QuotedArgument(const std::wstring& arg) {
    // An argument with no blank, tab, newline, vertical tab or quote goes as it is; an empty one
    // still gets its two quotes, or the child's split would drop it.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring quoted = L"\"";
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++backslashes;
            ++i;
        }
        if (i == arg.size()) {
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        quoted.push_back(arg[i]);
    }
    quoted.push_back(L'"');
    return quoted;
}

// An unnamed file that an inheriting child may write: gone when closed.
HANDLE MessagesFile() {
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    // GetTempFileNameW with 0 creates the file under a new name; CREATE_ALWAYS then opens it again
    // with delete-on-close.
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"ngm", 0, name))
        return INVALID_HANDLE_VALUE;
    // Inheritable, so CreateProcessW can hand it to ffmpeg as its standard error.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

}  // namespace

const char* EncoderInstallHint() { return "ffmpeg.exe on the PATH, e.g. from winget install ffmpeg"; }

bool FindEncoderProgram(std::string* program) {
    // PATH only: not the current folder, where anyone's ffmpeg.exe may lie.
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring dirs(size, L'\0');
    // The first call gives the size with its terminating null, the second the length without it,
    // so the resize drops the null; an unset PATH gives 0 and no directory is tried.
    dirs.resize(GetEnvironmentVariableW(L"PATH", dirs.data(), size));
    size_t start = 0;
    // A trailing ';' yields an empty last entry, skipped below.
    while (start <= dirs.size()) {
        size_t end = dirs.find(L';', start);
        if (end == std::wstring::npos) end = dirs.size();
        std::wstring dir = dirs.substr(start, end - start);
        if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
        if (!dir.empty()) {
            const std::wstring candidate = dir + (dir.back() == L'\\' || dir.back() == L'/' ? L"" : L"\\") + L"ffmpeg.exe";
            const DWORD attributes = GetFileAttributesW(candidate.c_str());
            // Only existence and not being a folder are checked here; a file that cannot run fails
            // later in CreateProcessW.
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                *program = Utf8(candidate);
                return true;
            }
        }
        start = end + 1;
    }
    return false;
}

bool EncoderStart(const std::string& program, const EncoderJob& job, EncoderProcess* e, std::string* error) {
    std::wstring command;
    // The program's own path is the first argument, quoted like the rest and joined by single
    // spaces.
    for (const std::string& arg : EncoderArguments(program, job))
        command += (command.empty() ? L"" : L" ") + QuotedArgument(Wide(arg));

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 20)) {
        *error = "cannot make a pipe: " + SystemMessage(GetLastError());
        return false;
    }
    // Were the writing end inherited, ffmpeg would hold a copy, and closing ours in EncoderFinish
    // would never end its input.
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);  // only the reading end goes to ffmpeg
    HANDLE messages = MessagesFile();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = read_end;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    // Without the file, ffmpeg writes to our own standard error and e->messages stays -1.
    startup.hStdError = messages != INVALID_HANDLE_VALUE ? messages : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started = {};
    const BOOL ok = CreateProcessW(Wide(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                                   &started);
    // Taken at once, before CloseHandle can overwrite the error.
    const DWORD failure = GetLastError();
    // Closed on both paths: after a start, ffmpeg holds its own inherited copy.
    CloseHandle(read_end);
    if (!ok) {
        CloseHandle(write_end);
        if (messages != INVALID_HANDLE_VALUE) CloseHandle(messages);
        *error = "cannot start '" + program + "': " + SystemMessage(failure);
        return false;
    }
    CloseHandle(started.hThread);
    e->process = reinterpret_cast<intptr_t>(started.hProcess);
    // The descriptor takes over the handle, so the _close in EncoderFinish closes the pipe too.
    e->input = _open_osfhandle(reinterpret_cast<intptr_t>(write_end), _O_WRONLY | _O_BINARY);
    e->messages = messages != INVALID_HANDLE_VALUE ? reinterpret_cast<intptr_t>(messages) : -1;
    return true;
}

bool EncoderFinish(EncoderProcess* e, const std::atomic<int>& stop) {
    if (e->input >= 0) _close(int(e->input));
    e->input = -1;
    if (e->process == -1) return false;
    HANDLE process = reinterpret_cast<HANDLE>(e->process);
    // On a stop it had the console's Ctrl+C too; it is ended if still there 1 s later.
    int since_stop_ms = -1;
    // Polls every 10 ms; once a stop is seen, about 100 polls pass before TerminateProcess, which
    // is then repeated each poll until the wait succeeds.
    for (;;) {
        if (WaitForSingleObject(process, 10) == WAIT_OBJECT_0) break;
        if (stop.load() != 0 && since_stop_ms < 0) since_stop_ms = 0;
        if (since_stop_ms >= 0) since_stop_ms += 10;
        if (since_stop_ms >= 1000) TerminateProcess(process, 1);
    }
    DWORD code = 1;
    // When the call fails, code keeps 1 and the run counts as failed.
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    e->process = -1;
    // Masked so EncoderEnding always sees a known status: 0x80000003 becomes 3.
    e->status = int(code & 0x7FFFFFFF);
    return stop.load() == 0 && code == 0;
}

std::string EncoderMessages(EncoderProcess* e) {
    constexpr LONGLONG kMostBytes = 65536;
    std::string text;
    if (e->messages == -1) return text;
    HANDLE file = reinterpret_cast<HANDLE>(e->messages);
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    LARGE_INTEGER from = {};
    // Only the last 64 KiB: a 100000-byte file is read from 34464 for 65536 bytes.
    from.QuadPart = size.QuadPart > kMostBytes ? size.QuadPart - kMostBytes : 0;
    if (size.QuadPart > 0 && SetFilePointerEx(file, from, nullptr, FILE_BEGIN)) {
        text.resize(size_t(size.QuadPart - from.QuadPart));
        DWORD n = 0;
        // A failed read leaves the text empty.
        if (!ReadFile(file, text.data(), DWORD(text.size()), &n, nullptr)) n = 0;
        text.resize(n);
    }
    // Closing deletes the file, so the messages can be taken once only.
    CloseHandle(file);
    e->messages = -1;
    return text;
}

std::string EncoderEnding(const EncoderProcess& e) {
    // No signals here: the status is always the exit code.
    if (e.status >= 0) return "status " + std::to_string(e.status);
    return "an unknown way";
}
