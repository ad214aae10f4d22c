// Stands in for ffmpeg.exe in the Windows check: takes the encoder's command
// line as the C runtime splits it, reads the raw frames on its standard input
// and the sound track file (the first input named "file:"; the tags come
// after it), and writes a one-line account of them into the
// output file (the last argument, after "file:"). FAKE_FFMPEG_FAIL=1 makes it
// end with status 1 and say nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

std::string Utf8(const wchar_t* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(size_t(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    return text;
}

long long FileSize(const wchar_t* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return -1;
    return (long long)data.nFileSizeHigh << 32 | data.nFileSizeLow;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (std::getenv("FAKE_FFMPEG_FAIL")) return 1;
    _setmode(0, _O_BINARY);
    std::vector<char> buffer(1 << 16);
    long long frames_bytes = 0;
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), stdin)) > 0;) frames_bytes += (long long)n;
    const wchar_t* audio = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (!audio && !wcscmp(argv[i], L"-i") && !wcsncmp(argv[i + 1], L"file:", 5)) audio = argv[i + 1] + 5;
    const wchar_t* output = argv[argc - 1];
    if (wcsncmp(output, L"file:", 5) != 0) return 2;
    FILE* out = _wfopen(output + 5, L"wb");
    if (!out) return 3;
    std::fprintf(out, "frames %lld bytes, sound %lld bytes from %s\n", frames_bytes, audio ? FileSize(audio) : -1LL,
                 audio ? Utf8(audio).c_str() : "nowhere");
    return std::fclose(out) == 0 ? 0 : 4;
}
