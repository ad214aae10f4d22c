// Encoder for the subband sample stream: an analysis matched to the decoder's
// synthesis, refined against the decoder, then quantised group by group with the
// band state that leaves the least error.
#pragma once

#include <cstdint>
#include <vector>

// A stream whose decoded, kept samples approximate `samples` (8-bit signed).
// The stream decodes to at least samples.size() kept samples (the tail past the
// end is the decoder's ring-out).
std::vector<uint8_t> EncodeSubbandStream(const std::vector<int8_t>& samples);
