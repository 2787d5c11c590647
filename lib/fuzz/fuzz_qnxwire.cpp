// Feeds arbitrary bytes to the QNX router link's receiving side: the frame cutter (in
// pieces whose sizes the input chooses), then the parser on each message it cuts and on
// the input itself; accepted data messages are decoded and written back, as the bridge
// does with a local write.
#include <jorvcore/peer/messagecodex.h>
#include <jorvlib/gdswire.h>

#include <QtCore/QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

using jvl::QXX::GdsFrameCutter;
using jvl::QXX::GdsWire;
using jvl::QXX::RouterMessage;

void parse(const QByteArray &message)
{
    RouterMessage m;
    QString why;
    if (GdsWire::Parse(message, &m, &why) != GdsWire::Known || m.command != 'D')
        return;
    if (m.index < 0 || m.count < 0 || qint64(m.index) + m.count > jvl::MessageCodex::MaxWireIndex
        || m.count > message.size())
        __builtin_trap(); // the checks let through what a tag cannot take
    JorvVArray values = GdsWire::DataValues(message, m);
    if (values.size() != m.count)
        __builtin_trap();
    QByteArray write;
    if (GdsWire::BuildWrite(m.id, m.pblid, m.type, values, m.index, &write) == GdsWire::WriteBuilt
        && write.size() > GdsWire::WriteBufferSize)
        __builtin_trap(); // a write beyond the buffer must be refused
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray all(reinterpret_cast<const char *>(data), int(size));
    parse(all.mid(1));

    // First byte: piece size for feeding the cutter (1..256).
    const int piece = 1 + data[0];
    GdsFrameCutter cutter;
    QByteArray message;
    for (int at = 1; at < all.size(); at += piece) {
        cutter.append(all.constData() + at, qMin(piece, all.size() - at));
        GdsFrameCutter::Result r;
        while ((r = cutter.next(&message)) == GdsFrameCutter::Message)
            parse(message);
        if (r == GdsFrameCutter::Bad)
            break;
    }
    return 0;
}
