#ifndef JVL_NET2WIRE_H
#define JVL_NET2WIRE_H

// The Net2 wire as the server side reads and writes it: every message an int32 little-endian
// length and that many bytes of payload; payload fields int32 little endian; an item
// descriptor 25 raw bytes (ID, PATH, element count, reserved, stamp, valid as int32, then the
// value type byte); values by type: 0 8-bit, 1 16-bit, 2 int32, 3 float, 4 double, 5 none.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace jvl {
namespace net2wire {

constexpr int32_t Registration = 100;
constexpr int32_t Write = 102;
constexpr int32_t ItemRead = 103;
constexpr size_t DescriptorBytes = 25;
constexpr size_t MaxPayload = 1 << 20;

inline void PutInt(std::vector<uint8_t> &out, int32_t value)
{
    const uint32_t v = uint32_t(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(v >> shift));
}

inline int32_t GetInt(const uint8_t *at)
{
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

// Bytes of one value of the type; 0 for none and unknown types.
inline size_t ValueBytes(uint8_t type)
{
    switch (type) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 4;
    case 4: return 8;
    default: return 0;
    }
}

inline void PutValue(std::vector<uint8_t> &out, uint8_t type, double value)
{
    switch (type) {
    case 0:
        out.push_back(uint8_t(llround(value)));
        break;
    case 1: {
        const uint16_t v = uint16_t(llround(value));
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
        break;
    }
    case 2:
        PutInt(out, int32_t(llround(value)));
        break;
    case 3: {
        const float f = float(value);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        PutInt(out, int32_t(bits));
        break;
    }
    case 4: {
        uint64_t bits;
        memcpy(&bits, &value, 8);
        PutInt(out, int32_t(uint32_t(bits)));
        PutInt(out, int32_t(uint32_t(bits >> 32)));
        break;
    }
    default:
        break;
    }
}

// One value of the type at `at` (ValueBytes(type) bytes there); short integers unsigned.
inline double GetValue(const uint8_t *at, uint8_t type)
{
    switch (type) {
    case 0: return at[0];
    case 1: return uint16_t(at[0] | at[1] << 8);
    case 2: return GetInt(at);
    case 3: {
        const uint32_t bits = uint32_t(GetInt(at));
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    case 4: {
        const uint64_t bits = uint64_t(uint32_t(GetInt(at))) | uint64_t(uint32_t(GetInt(at + 4))) << 32;
        double v;
        memcpy(&v, &bits, 8);
        return v;
    }
    default: return 0;
    }
}

// The message of a payload.
inline std::vector<uint8_t> Message(const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> out;
    PutInt(out, int32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

enum class Take { Incomplete, Message, Broken };

// Takes the first message off the front of the bytes received; a negative length or one
// above MaxPayload is a broken stream.
inline Take TakeMessage(std::vector<uint8_t> &in, std::vector<uint8_t> *payload)
{
    if (in.size() < 4)
        return Take::Incomplete;
    const int32_t length = GetInt(in.data());
    if (length < 0 || size_t(length) > MaxPayload)
        return Take::Broken;
    if (in.size() < 4 + size_t(length))
        return Take::Incomplete;
    payload->assign(in.begin() + 4, in.begin() + 4 + length);
    in.erase(in.begin(), in.begin() + 4 + length);
    return Take::Message;
}

} // namespace net2wire
} // namespace jvl

#endif // JVL_NET2WIRE_H
