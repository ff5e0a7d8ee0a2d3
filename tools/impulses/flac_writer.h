// A small FLAC encoder for the pack generator: fixed block size, fixed
// predictors of order 0 to 4 chosen per subframe, Rice-coded residuals with
// partitions. Streams carry STREAMINFO (total samples left unstated),
// VORBIS_COMMENT and PADDING, as the pack expects.
#pragma once

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> encode_flac(const std::vector<std::vector<std::int16_t>>& channels,
                                      std::uint32_t sample_rate);
