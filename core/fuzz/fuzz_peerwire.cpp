// Feeds arbitrary bytes to the peer link's receiving side: the stream cutter (in pieces
// whose sizes the input chooses, with or without a judge that refuses frames from their
// heads), then every decoder and the envelope reader on each body it cuts, and on the
// input itself as a body. The core is built with JORV_FUZZING, so a
// body that the codec's checks pass but QDataStream cannot read stops the run too.
#include <jorvcore/peer/messagecodex.h>
#include <jorvcore/peer/peerframecutter.h>

#include <QtCore/QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void decodeAll(const QByteArray &body)
{
    bool ok = false;
    QString why;
    const bool good = jvl::MessageCodex::CheckBody(body, &why);
    jvl::MessageCodex::DecodeCMD(body, &ok);
    jvl::MessageCodex::DecodeHND(body, &ok);
    const jvl::NewName n = jvl::MessageCodex::DecodeNewNames(body, &ok);
    const jvl::PublishThis p = jvl::MessageCodex::DecodePublishMessage(body, &ok);
    if (ok && p.values.size() > body.size())
        __builtin_trap(); // every value takes bytes of the body
    const jvl::UpdateEvent u = jvl::MessageCodex::DecodeUpdate(body, &ok);
    if (ok && (u.values.size() > body.size() || u.index < 0
               || qint64(u.index) + u.values.size() > jvl::MessageCodex::MaxWireIndex))
        __builtin_trap(); // a tag would grow to index + count

    jvl::MessageCodex::DecodeProcedureError(body, &ok);
    QByteArray inner;
    if (jvl::MessageCodex::UnwrapEnvelope(body, QStringLiteral("QUJD"), &inner)
        == jvl::MessageCodex::EnvelopeOk)
        jvl::MessageCodex::CheckBody(inner, &why);
    // The heads a link judges while a frame arrives: any prefix of the body.
    for (int size = 0; size <= body.size() && size <= 64; ++size) {
        qint32 command = 0;
        qint32 handle = 0;
        jvl::MessageCodex::DecodeHead(body.constData(), size, &command, &handle);
        const int offset = jvl::MessageCodex::EnvelopeBodyOffset(body.constData(), size, QStringLiteral("QUJD"));
        if (offset > size)
            __builtin_trap(); // the wrapped body lies within what arrived
    }
    Q_UNUSED(good);
    Q_UNUSED(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray all(reinterpret_cast<const char *>(data), int(size));
    decodeAll(all.mid(1));

    // First byte: piece size for feeding the cutter (1..256); its lowest bit: a judge that
    // refuses the frames whose head has an odd second byte, as a link refuses a publish.
    const int piece = 1 + data[0];
    jvl::PeerFrameCutter cutter;
    if (data[0] & 1)
        cutter.setJudge([](const char *head, int size, int whole) {
            if (size < 2)
                return size < whole ? jvl::PeerFrameCutter::Undecided : jvl::PeerFrameCutter::Take;
            return (head[1] & 1) ? jvl::PeerFrameCutter::Skip : jvl::PeerFrameCutter::Take;
        });
    QByteArray body;
    for (int at = 1; at < all.size(); at += piece) {
        cutter.append(all.constData() + at, qMin(piece, all.size() - at));
        jvl::PeerFrameCutter::Result r;
        while ((r = cutter.next(&body)) == jvl::PeerFrameCutter::Body)
            decodeAll(body);
        if (r == jvl::PeerFrameCutter::Bad)
            break;
    }
    return 0;
}
