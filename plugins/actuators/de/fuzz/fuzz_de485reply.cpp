// Feeds arbitrary replies to every DE reply decoder: the bytes are cut into replies at line
// feeds, each taken as a collected reply ("<link>>[...]"). The first byte chooses the zone
// count and the link count. Every result must have one element per zone.
#include "de485codec.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>

namespace {

void Check(const JorvVArray &values, int zones)
{
    if (values.size() != zones)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    using jvl::de485::DeCodec;
    const int zones = 1 + data[0] % 24;
    DeCodec codec;
    codec.SetZoneCount(zones);
    codec.nbrLinks = 1 + (data[0] >> 5) % 3;
    for (int z = 0; z < zones; ++z)
        codec.mapping[z] = QStringLiteral("D%1:%2").arg(z + 1, 2, 10, QLatin1Char('0')).arg(1 + z % codec.nbrLinks);
    codec.slopes[0] = 0.0;  // a zone whose slope refuses the position

    JorvStringArray replies;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    for (const QByteArray &line : bytes.split('\n'))
        replies.append(QString::fromLatin1(line));

    Check(codec.DecodeAck(replies), zones);
    Check(codec.DecodeAdcReading(replies), zones);
    Check(codec.DecodeText(replies), zones);
    Check(codec.DecodePosition(replies), zones);
    JorvVArray first;
    JorvVArray second;
    codec.DecodeLimits(replies, first, second);
    Check(first, zones);
    Check(second, zones);
    codec.DecodeSlopeOffset(replies, first, second);
    Check(first, zones);
    Check(second, zones);
    JorvVArray offsets;
    codec.DecodeAdcOffset(replies, offsets);
    Check(offsets, zones);
    for (int j = 0; j < replies.size(); ++j) {
        const int zone = codec.FindReplyZone(replies.at(j), j);
        if (zone < 0 || zone > zones)
            __builtin_trap();
    }
    return 0;
}
