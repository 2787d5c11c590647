/*
 * Builds and parses peer messages as little-endian byte arrays. Each message is assembled by a
 * Builder, which reserves the length field, appends command and payload, and fills the length in
 * last. Full decoding walks the body with the scanner under one of the layouts, and only a body
 * that passes is read into a record; updates try a direct one-pass read before that. The field
 * order of a message therefore stands in its builder, its scan layout and its decoder, and the
 * three must change together. The envelope functions put a whole message behind a key and take it
 * out again.
 */
#include <jorvcore/peer/messagecodex.h>

#include <jorvcore/base/corelogging.h>
#include <jorvcore/base/wirescanner_p.h>
#include "wirevalues_p.h"

#include <QtCore/QDataStream>
#include <QtCore/QDebug>
#include <QtCore/QIODevice>
#include <QtCore/QMetaType>
#include <QtCore/QtEndian>

namespace jvl {

namespace {

using Internal::WireReader;
using Internal::WireScanner;
using Internal::WireWriter;

// Needed on every stream here, written or read: QDataStream defaults to big-endian, so without it
// a length of 8 would be read as 134217728.
void prepare(QDataStream &s)
{
    s.setVersion(MessageCodex::StreamVersion);
    s.setByteOrder(QDataStream::LittleEndian);
}

// One value per payload shape, not per command: attach and publisher-down share Handle, both
// update commands share Update.
enum class Layout { Command, Handle, Update, NewName, Publish, Error };

// Walks the fields without building values. The && chain stops at the first field that fails, so
// s.error describes that field. Command looks at the first four bytes alone and accepts whatever
// follows, which lets DecodeCMD run it on the body of any message.
bool scan(const QByteArray &body, Layout layout, QString *why)
{
    WireScanner s(body);
    bool ok = s.int32(nullptr, "command");
    switch (layout) {
    case Layout::Command:
        break;
    case Layout::Handle:
        ok = ok && s.int32(nullptr, "handle");
        break;
    case Layout::Update: {
        qint32 index = 0;
        ok = ok && s.int32(nullptr, "handle") && s.int32(&index, "index") && s.variant(0);
        qint32 count = 0;
        ok = ok && s.values(&count);
        // Added in 64 bits, because index 2147483647 plus one value would wrap negative in qint32
        // and pass. Index 4194300 with 4 values ends exactly at the bound and is accepted; with 5
        // it is refused. The scanner itself found nothing wrong, so the reason is written by hand.
        if (ok && (index < 0 || qint64(index) + count > MessageCodex::MaxWireIndex)) {
            s.error = QStringLiteral("update index %1 with %2 values outside 0..%3")
                          .arg(index).arg(count).arg(MessageCodex::MaxWireIndex);
            ok = false;
        }
        break;
    }
    case Layout::NewName:
        ok = ok && s.string("name") && s.int32(nullptr, "handle") && s.property();
        break;
    case Layout::Publish:
        ok = ok && s.int32(nullptr, "handle") && s.string("name") && s.property() && s.values();
        break;
    case Layout::Error:
        ok = ok && s.variant(0);
        break;
    }
    if (!ok && why)
        *why = s.error;
    return ok;
}

// Sets *ok on success as well as on failure, so a value left from an earlier call cannot survive.
// The reason is dropped; CheckBody is the way to get it.
bool scanOk(const QByteArray &body, Layout layout, bool *ok)
{
    const bool good = scan(body, layout, nullptr);
    if (ok)
        *ok = good;
    return good;
}

// Writes five variants in the order readProperty takes them. The casts to int fix the wire type of
// both dimensions.
void writeProperty(WireWriter &w, const UserDataProperty &property)
{
    w.variant(QVariant(int(property.columns)));
    w.variant(QVariant(int(property.rows)));
    // Only the type id of this value carries information.
    w.variant(QVariant(QVariant::Type(property.type)));
    w.variant(QVariant(property.description));
    w.variant(QVariant(property.global));
}

UserDataProperty readProperty(WireReader &r)
{
    QVariant v[5];
    // All five are read before one is interpreted, so the reader stands behind the property even
    // if a conversion fails.
    for (QVariant &x : v)
        x = r.variant();
    UserDataProperty p;
    bool ok = false;
    p.columns = v[0].toInt(&ok);
    // A dimension that does not convert counts as 0 and does not fail the message.
    if (!ok)
        p.columns = 0;
    p.rows = v[1].toInt(&ok);
    if (!ok)
        p.rows = 0;
    // Taken from the variant's type, not its value: a string property arrives as a null string
    // variant.
    p.type = int(v[2].type());
    p.description = v[3].toString();
    p.global = v[4].toBool();
    return p;
}

// Writes the placeholder length and the command; finish() fills the length in.
struct Builder
{
    // Declared before w, because members are initialized in declaration order and w is built on
    // this array.
    QByteArray bytes;
    WireWriter w{bytes};

    // bytesHint: the expected size, so that the array grows once.
    explicit Builder(qint32 command, int bytesHint = 32)
    {
        bytes.reserve(bytesHint);
        w.int32(0);
        w.int32(command);
    }

    QByteArray finish()
    {
        // The length leaves out its own four bytes: an attach message has 12 bytes (length,
        // command, handle) and carries 8.
        w.int32At(0, bytes.size() - 4);
        return bytes;
    }
};

// A scalar value takes 13 bytes (type, null flag, a double).
int valuesHint(const JorvVArray &values)
{
    // Only a hint: 10 doubles give 194 bytes, and longer values such as strings just make the
    // array grow again.
    return 64 + 13 * values.size();
}

// Only after the body passed the scanner.
struct Reader
{
    WireReader r;
    explicit Reader(const QByteArray &body) : r(body) {}
    // The scanner and the reader must agree; if they ever do not, the body is refused.
    template <typename Record>
    Record done(Record rec, bool *ok)
    {
        // The decoders do not test single reads; this one test after the last field covers them
        // all.
        if (!r.ok()) {
#ifdef JORV_FUZZING
            __builtin_trap(); // the scanner let through what the reader cannot read
#endif
            qCWarning(lcPeer) << "Peer codec: a checked body did not decode";
            if (ok)
                *ok = false;
            // A fresh record, so that fields filled before the failure do not reach the caller.
            return Record();
        }
        return rec;
    }
};

// The body's int32 at the offset; the scanner has checked that it is there.
qint32 int32At(const QByteArray &body, int offset)
{
    // The address may be unaligned, which qFromLittleEndian allows.
    return qFromLittleEndian<qint32>(body.constData() + offset);
}

} // namespace

QByteArray MessageCodex::ConstructAttachToGlobalPub(int handle)
{
    Builder b(CmdAttach);
    b.w.int32(handle);
    return b.finish();
}

// The name comes before the handle here, so the second int32 of this body is the name's byte count
// and DecodeHND must not be used on it. Text takes two bytes per UTF-16 unit: a name of 20 and a
// description of 30 reserve 96 + 40 + 60 = 196 bytes.
QByteArray MessageCodex::ConstructNewName(const QString &name, int handle, UserDataProperty property)
{
    Builder b(CmdNewName, 96 + 2 * name.size() + 2 * property.description.size());
    b.w.string(name);
    b.w.int32(handle);
    writeProperty(b.w, property);
    return b.finish();
}

QByteArray MessageCodex::ConstructProcedureError(const QVariant &error)
{
    Builder b(CmdProcedureError);
    b.w.variant(error);
    return b.finish();
}

QByteArray MessageCodex::ConstructPublishMessage(const QString &name, int handle,
                                                 UserDataProperty property, const JorvVArray &values)
{
    Builder b(CmdPublish, 96 + 2 * name.size() + 2 * property.description.size() + valuesHint(values));
    // The handle goes first, at body offset 4, where DecodeHead looks for it.
    b.w.int32(handle);
    b.w.string(name);
    writeProperty(b.w, property);
    b.w.values(values);
    return b.finish();
}

QByteArray MessageCodex::ConstructPublisherDown(int handle)
{
    Builder b(CmdPublisherDown);
    b.w.int32(handle);
    return b.finish();
}

// The caller passes the command because CmdUpdate and CmdUpdateRequest share this layout.
QByteArray MessageCodex::ConstructUpdate(int handle, int index, const JorvVArray &values,
                                         const QVariant &userData, int command)
{
    Builder b(command, valuesHint(values));
    b.w.int32(handle);
    b.w.int32(index);
    b.w.variant(userData);
    b.w.values(values);
    return b.finish();
}

int MessageCodex::DecodeCMD(const QByteArray &body, bool *ok)
{
    if (!scanOk(body, Layout::Command, ok))
        return 0;
    return int32At(body, 0);
}

// A handle of 0 and a refused body both return 0; only ok tells them apart.
int MessageCodex::DecodeHND(const QByteArray &body, bool *ok)
{
    if (!scanOk(body, Layout::Handle, ok))
        return 0;
    return int32At(body, 4);
}

int MessageCodex::DecodePublisherDown(const QByteArray &body, bool *ok)
{
    return DecodeHND(body, ok);
}

// Does not compare the command with CmdNewName: a body of another command that happens to fit the
// layout decodes too, and rec.command shows what it carried.
NewName MessageCodex::DecodeNewNames(const QByteArray &body, bool *ok)
{
    NewName rec;
    if (!scanOk(body, Layout::NewName, ok))
        return rec;
    Reader r(body);
    rec.command = r.r.int32();
    rec.name = r.r.string();
    rec.handle = r.r.int32();
    rec.property = readProperty(r.r);
    return r.done(rec, ok);
}

PublishThis MessageCodex::DecodePublishMessage(const QByteArray &body, bool *ok)
{
    PublishThis rec;
    if (!scanOk(body, Layout::Publish, ok))
        return rec;
    Reader r(body);
    rec.command = r.r.int32();
    rec.handle = r.r.int32();
    rec.name = r.r.string();
    rec.property = readProperty(r.r);
    r.r.values(rec.values);
    return r.done(rec, ok);
}

UpdateEvent MessageCodex::DecodeUpdate(const QByteArray &body, bool *ok)
{
    // Most updates carry only values the reader takes directly, checking every length as
    // it reads: those are decoded in one pass, with the scanner's index bound. Any other
    // is walked by the scanner first, as every other message is.
    {
        WireReader r(body, WireReader::Direct);
        UpdateEvent rec;
        rec.command = r.int32();
        rec.handle = r.int32();
        rec.index = r.int32();
        rec.userData = r.variant();
        r.values(rec.values);
        // A failure here is no verdict yet. *ok stays untouched, the partly filled record is
        // dropped with its block, and the scanner decides below; an index out of range is refused
        // there again.
        if (r.ok() && rec.index >= 0 && qint64(rec.index) + rec.values.size() <= MaxWireIndex) {
            // The count is not a wire field of its own in the record's order; it is taken from the
            // values actually read.
            rec.count = rec.values.size();
            if (ok)
                *ok = true;
            return rec;
        }
    }
    UpdateEvent rec;
    if (!scanOk(body, Layout::Update, ok))
        return rec;
    Reader r(body);
    rec.command = r.r.int32();
    rec.handle = r.r.int32();
    rec.index = r.r.int32();
    rec.userData = r.r.variant();
    r.r.values(rec.values);
    rec.count = rec.values.size();
    return r.done(rec, ok);
}

ProcedureError MessageCodex::DecodeProcedureError(const QByteArray &body, bool *ok)
{
    ProcedureError rec;
    if (!scanOk(body, Layout::Error, ok))
        return rec;
    Reader r(body);
    rec.command = r.r.int32();
    rec.error = r.r.variant();
    return r.done(rec, ok);
}

// Reads raw bytes without the scanner, since the body is not complete yet. With fewer than 8 bytes
// both outputs keep their old values.
bool MessageCodex::DecodeHead(const char *head, int size, qint32 *command, qint32 *handle)
{
    if (size < 8)
        return false;
    *command = qFromLittleEndian<qint32>(head);
    *handle = qFromLittleEndian<qint32>(head + 4);
    return true;
}

bool MessageCodex::CheckBody(const QByteArray &body, QString *why)
{
    QString reason;
    if (!scan(body, Layout::Command, &reason)) {
        if (why)
            *why = reason;
        return false;
    }
    Layout layout = Layout::Command;
    // Needs no ok: the scan above has shown that the first four bytes are there.
    switch (DecodeCMD(body)) {
    case CmdProcedureError: layout = Layout::Error; break;
    case CmdAttach:
    case CmdPublisherDown: layout = Layout::Handle; break;
    case CmdUpdateRequest:
    case CmdUpdate: layout = Layout::Update; break;
    case CmdNewName: layout = Layout::NewName; break;
    case CmdPublish: layout = Layout::Publish; break;
    default: return true; // not ours: the receiver ignores it
    }
    if (!scan(body, layout, why))
        return false;
    // Decodes once more after the scan and drops the record, to catch a value the scanner accepts
    // but the reader refuses. Handle needs no case, as its two int32 fields hold nothing further
    // to decode.
    bool ok = true;
    switch (layout) {
    case Layout::Error: DecodeProcedureError(body, &ok); break;
    case Layout::Update: DecodeUpdate(body, &ok); break;
    case Layout::NewName: DecodeNewNames(body, &ok); break;
    case Layout::Publish: DecodePublishMessage(body, &ok); break;
    default: break;
    }
    if (!ok && why)
        *why = QStringLiteral("message does not decode");
    return ok;
}

QByteArray MessageCodex::WrapInEnvelope(const QString &key, const QByteArray &message)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::ReadWrite);
    prepare(s);
    // Offset of the wrapped message's length field: two int32 fields and the key.
    const qint32 offset = 8 + 4 + 2 * key.size();
    // With a key of 5 characters the offset is 8 + 4 + 10 = 22. In the whole envelope the message
    // length stands there; in the body, which lacks the first four bytes, the message itself
    // starts at 22.
    s << qint32(0) << offset << key << quint32(message.size());
    s.writeRawData(message.constData(), message.size());
    // The total is known only now. Writing it over the placeholder does not change the array's
    // size.
    s.device()->seek(0);
    s << qint32(bytes.size() - 4);
    return bytes;
}

MessageCodex::EnvelopeResult MessageCodex::UnwrapEnvelope(const QByteArray &envelopeBody,
                                                          const QString &key, QByteArray *body)
{
    // Cleared first, so that each failing return leaves it empty.
    body->clear();
    // Received bytes: int32 P, QString key, uint32 M at P - 4, the message at P.
    WireScanner scanner(envelopeBody);
    qint32 offset = 0;
    if (!scanner.int32(&offset, "envelope offset") || !scanner.string("envelope key"))
        return EnvelopeMalformed;
    // The scanner has consumed the offset and the key; four more bytes of message length lead to
    // the message. For a 5-character key that is 18 + 4 = 22.
    if (offset != envelopeBody.size() - scanner.remaining() + 4)
        return EnvelopeMalformed;
    quint32 messageLength = 0;
    if (!scanner.uint32(&messageLength, "envelope message length"))
        return EnvelopeMalformed;
    // The length counts the whole message, so it is at least a length field and a command, and it
    // must end exactly where the envelope ends.
    if (messageLength < 8 || qint64(messageLength) != scanner.remaining())
        return EnvelopeMalformed;

    // The scanner only stepped over the key, so its text is read here by a second stream.
    QDataStream s(envelopeBody);
    prepare(s);
    qint32 p = 0;
    QString received;
    s >> p >> received;
    if (received != key)
        return EnvelopeWrongKey;

    // The wrapped message's own length field must agree with the envelope.
    const QByteArray message = envelopeBody.mid(offset);
    QDataStream m(message);
    prepare(m);
    qint32 inner = 0;
    m >> inner;
    // A wrapped attach message has an envelope length of 12 and an inner length of 8.
    if (inner != qint32(messageLength) - 4)
        return EnvelopeMalformed;
    *body = message.mid(4);
    return EnvelopeOk;
}

int MessageCodex::EnvelopeBodyOffset(const char *head, int size, const QString &key)
{
    // int32 P, the key as a QString (uint32 byte count, UTF-16 little-endian), uint32 M at
    // P - 4, the wrapped message at P: its own length field, then its body.
    if (size < 8)
        return -1;
    const quint32 keyBytes = qFromLittleEndian<quint32>(head + 4);
    // Decided from the first 8 bytes, so a key of another length is refused without waiting for
    // more.
    if (keyBytes != quint32(2 * key.size()))
        return -2;
    const qint64 offset = 12 + qint64(keyBytes);
    if (qFromLittleEndian<qint32>(head) != offset)
        return -2;
    // For a 5-character key the offset is 22, so 26 bytes are needed, and 26 is returned: the
    // position behind the message's own length field.
    if (size < offset + 4)
        return -1;
    const ushort *units = key.utf16();
    for (int i = 0; i < key.size(); ++i) {
        if (qFromLittleEndian<quint16>(head + 8 + 2 * i) != units[i])
            return -2;
    }
    return int(offset + 4);
}

} // namespace jvl
