// A request header of the gauge display's protocol as the plugin writes
// one, for tests that speak to the virtual gauge display: eleven big-endian
// words, word 1 is 1, word 2 the payload length, word 5 the command, words 7
// and 8 its parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orv::Test {

inline std::vector<uint8_t> GdpRequestHeader(uint32_t length, uint32_t command, uint32_t p1,
                                             uint32_t p2) {
    std::vector<uint8_t> header(44, 0);
    auto put = [&](size_t word, uint32_t value) {
        for (size_t i = 0; i < 4; ++i)
            header[4 * word + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    put(1, 1);
    put(2, length);
    put(5, command);
    put(7, p1);
    put(8, p2);
    return header;
}

}  // namespace Orv::Test
