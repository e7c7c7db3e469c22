// The one place where integers meet bytes. Every format reader and writer goes through
// these helpers; no other code shifts bytes to build or split an integer.
#pragma once

#include <cstdint>

namespace orvanex {

inline uint16_t loadBE16(const uint8_t* p) {
    return static_cast<uint16_t>((uint16_t{p[0]} << 8) | p[1]);
}
inline uint32_t loadBE32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint64_t loadBE64(const uint8_t* p) {
    return (uint64_t{loadBE32(p)} << 32) | loadBE32(p + 4);
}
inline uint16_t loadLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (uint16_t{p[1]} << 8));
}
inline uint32_t loadLE32(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint64_t loadLE64(const uint8_t* p) {
    return loadLE32(p) | (uint64_t{loadLE32(p + 4)} << 32);
}

inline void storeBE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void storeBE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline void storeBE64(uint8_t* p, uint64_t v) {
    storeBE32(p, static_cast<uint32_t>(v >> 32));
    storeBE32(p + 4, static_cast<uint32_t>(v));
}
inline void storeLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void storeLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
// Three bytes, for the packed 12-bit pixel pairs of the thumbnails.
inline uint32_t loadLE24(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
}
inline void storeLE24(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}
inline void storeLE64(uint8_t* p, uint64_t v) {
    storeLE32(p, static_cast<uint32_t>(v));
    storeLE32(p + 4, static_cast<uint32_t>(v >> 32));
}

// "Native" in our formats means the little-endian order of the machines the files were
// first written on, so it is fixed rather than taken from the host.
inline uint32_t loadNative32(const uint8_t* p) {
    return loadLE32(p);
}
inline void storeNative32(uint8_t* p, uint32_t v) {
    storeLE32(p, v);
}
inline uint16_t loadNative16(const uint8_t* p) {
    return loadLE16(p);
}
inline void storeNative16(uint8_t* p, uint16_t v) {
    storeLE16(p, v);
}

}  // namespace orvanex
