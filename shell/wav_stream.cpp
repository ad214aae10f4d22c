/*
 * Streams 16-bit stereo PCM into a WAV file. WavOpen creates a temporary file beside the
 * destination and writes a header with zero sizes. WavReserve and WavCommit fill one heap buffer,
 * which Flush writes out whenever the next reservation would not fit. WavFinish flushes, rewrites
 * the header with the real sizes at offset 0, closes the file and renames it into place. Every
 * failure goes through WavAbandon, which closes the descriptor, unlinks the temporary file and
 * frees the buffer.
 */
#include "shell/wav_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Low byte first: 44100 (0xAC44) in 4 bytes is written as 44 AC 00 00.
void PutLe(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}

// The 44-byte header of a PCM file of `frames` stereo 16-bit frames.
void WavHeader(uint8_t* h, uint64_t frames) {
    // Four bytes per frame: for one second, 44100 frames, data is 176400 bytes and the RIFF size
    // is 176436.
    const uint32_t data = uint32_t(frames * 4);
    std::memcpy(h, "RIFF", 4);
    PutLe(h + 4, 36 + data, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe(h + 16, 16, 4);
    PutLe(h + 20, 1, 2);  // PCM
    PutLe(h + 22, 2, 2);
    PutLe(h + 24, kWavRate, 4);
    PutLe(h + 28, kWavRate * 4, 4);
    PutLe(h + 32, 4, 2);
    PutLe(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    PutLe(h + 40, data, 4);
}

// A negative `at` writes at the file position; otherwise pwrite writes at `at`. Partial writes go
// on, EINTR retries, and a zero-byte write sets errno to EIO so that Reason has a cause to print.
bool WriteAll(int fd, const uint8_t* bytes, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = at < 0 ? ::write(fd, bytes, size) : ::pwrite(fd, bytes, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        size -= size_t(n);
        if (at >= 0) at += n;
    }
    return true;
}

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

bool Flush(WavStream* wav, std::string* error) {
    if (wav->buffered_frames == 0) return true;
    if (!WriteAll(wav->fd, wav->buffer, size_t(wav->buffered_frames) * 4, -1)) {
        *error = Reason("cannot write " + wav->temp_path);
        WavAbandon(wav);
        return false;
    }
    wav->buffered_frames = 0;
    return true;
}

}  // namespace

bool WavOpen(WavStream* wav, const std::string& path, std::string* error) {
    wav->path = path;
    std::string name = path + ".XXXXXX";
    wav->fd = ::mkstemp(name.data());
    if (wav->fd < 0) {
        *error = Reason("cannot write " + path);
        return false;
    }
    wav->temp_path = name;
    // mkstemp makes the file private; give it the mode a new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(wav->fd, 0666 & ~mask);
    wav->buffer = new uint8_t[size_t(kWavBufferFrames) * 4];
    uint8_t header[44];
    WavHeader(header, 0);
    if (!WriteAll(wav->fd, header, sizeof header, -1)) {
        *error = Reason("cannot write " + wav->temp_path);
        WavAbandon(wav);
        return false;
    }
    return true;
}

uint8_t* WavReserve(WavStream* wav, uint32_t frames, std::string* error) {
    // A reservation that would overflow the buffer first writes out what is buffered, so `frames`
    // must not exceed kWavBufferFrames.
    if (wav->buffered_frames + frames > kWavBufferFrames && !Flush(wav, error)) return nullptr;
    return wav->buffer + size_t(wav->buffered_frames) * 4;
}

void WavCommit(WavStream* wav, uint32_t frames) {
    wav->buffered_frames += frames;
    wav->frames += frames;
}

bool WavFinish(WavStream* wav, std::string* error) {
    // The size fields are 32 bits, which caps the file at kWavMaxFrames, 1073741814 frames.
    if (wav->frames > kWavMaxFrames) {
        *error = "the render is too long for a WAV file";
        WavAbandon(wav);
        return false;
    }
    if (!Flush(wav, error)) return false;
    uint8_t header[44];
    WavHeader(header, wav->frames);
    if (!WriteAll(wav->fd, header, sizeof header, 0)) {
        *error = Reason("cannot write " + wav->temp_path);
        WavAbandon(wav);
        return false;
    }
    // The descriptor is cleared before close, so WavAbandon after a failed close does not close it
    // a second time.
    const int fd = wav->fd;
    wav->fd = -1;
    if (::close(fd) != 0) {
        *error = Reason("cannot write " + wav->temp_path);
        WavAbandon(wav);
        return false;
    }
    if (std::rename(wav->temp_path.c_str(), wav->path.c_str()) != 0) {
        *error = Reason("cannot write " + wav->path);
        WavAbandon(wav);
        return false;
    }
    // With the name cleared, a later WavAbandon unlinks nothing.
    wav->temp_path.clear();
    delete[] wav->buffer;
    wav->buffer = nullptr;
    return true;
}

void WavAbandon(WavStream* wav) {
    if (wav->fd >= 0) ::close(wav->fd);
    wav->fd = -1;
    if (!wav->temp_path.empty()) ::unlink(wav->temp_path.c_str());
    wav->temp_path.clear();
    delete[] wav->buffer;
    wav->buffer = nullptr;
}
