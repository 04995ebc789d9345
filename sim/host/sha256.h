// SHA-256 (FIPS 180-4) of a byte string, for the event log's picture
// digests: 64 lower-case hexadecimal digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Orv::Host {

std::string Sha256Hex(const uint8_t* bytes, size_t size);

}  // namespace Orv::Host
