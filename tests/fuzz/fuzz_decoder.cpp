// Fuzz target: any byte string as a subband sample stream. A stream that does
// not fit its bytes is refused; any other one decodes inside its buffers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "music/sample_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t kept = 0;
    const size_t used = SubbandStreamSize(data, size, &kept);
    if (used == 0 || kept > (1u << 20)) return 0;
    std::unique_ptr<uint8_t[]> stream(new uint8_t[used]);
    std::memcpy(stream.get(), data, used);
    std::unique_ptr<uint8_t[]> out(new uint8_t[kept ? kept : 1]);
    SampleDecoder(stream.get(), out.get());
    return 0;
}
