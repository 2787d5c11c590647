#ifndef JVL_NET2FRAME_H
#define JVL_NET2FRAME_H

// The Net2 link on the byte level, shared by the link and its tests: every message an int32
// little-endian length and that many bytes of payload; payload fields int32 little endian, item
// descriptors raw 25-byte blocks, values in the item's type. Readers never read past what was
// received: short answers give what they hold, flagged.

#include <QtCore/QByteArray>
#include <QtCore/QVariant>
#include <QtCore/QVector>

namespace jvl {
namespace net2 {

constexpr qint32 kRegistration = 100;
constexpr qint32 kWrite = 102;
constexpr qint32 kItemRead = 103;
constexpr int kDescriptorSize = 25;
constexpr int kMaxMessage = 1 << 20;  // bytes of one payload at most

enum ValueType : quint8 { Int8 = 0, Int16 = 1, Int32 = 2, Float32 = 3, Float64 = 4, NoValue = 5 };

struct Descriptor
{
    qint32 id = 0;
    qint32 path = 0;
    qint32 count = 0;
    qint32 reserved = 0;
    qint32 stamp = 0;
    qint32 valid = 0;
    quint8 type = 0;

    QByteArray raw() const;
    // False when fewer than 25 bytes lie at pos; nothing read then.
    bool read(const QByteArray &bytes, int pos);
    bool sameItem(const Descriptor &other) const { return id == other.id && path == other.path; }
};

// Bytes of one value of the type on the wire; 0 for NoValue and unknown types.
int ValueSize(quint8 type);

// Length prefix and payload.
QByteArray Frame(const QByteArray &payload);

QByteArray Registration(const QVector<Descriptor> &items);
QByteArray Poll(qint32 session, int items);
QByteArray ItemRead(const Descriptor &item);
// The write of values at index to the item. A value that does not fit the item's type
// (AppendValue) refuses the whole write (empty result, *refused its position), so that the
// count sent and the values sent always agree; so does a type without values.
QByteArray Write(const Descriptor &item, int index, const QVector<QVariant> &values, int *refused = nullptr);

// Values of the type from pos on, at most count, as far as the bytes reach. Integers of 8
// and 16 bits are taken as unsigned.
QVector<QVariant> ReadValues(const QByteArray &bytes, int pos, quint8 type, int count);
// What the type takes, for a refusal line: "0..255", "a finite 32-bit float".
QString TypeRange(quint8 type);
// One value in the type's wire form; false, nothing appended, when it does not go out whole:
// a whole number within 0..255 (8 bits) or 0..65535 (16 bits), the ranges a read gives them
// back in, or within the 32-bit signed range; a finite number within a float's range; a
// finite number. Never cut or wrapped.
bool AppendValue(QByteArray &bytes, quint8 type, const QVariant &value);

// The answers, by the state in which they arrive.
bool ReadSessionId(const QByteArray &payload, qint32 *session);
// The descriptors a poll answer holds, at most items; *complete false when fewer came.
QVector<Descriptor> ReadPollAnswer(const QByteArray &payload, int items, bool *complete = nullptr);
// An item answer's descriptor (false when cut short before its end) and its values, at most
// limit of them.
bool ReadItemAnswer(const QByteArray &payload, int limit, Descriptor *item, QVector<QVariant> *values);
// The descriptor of a write answer at bytes 12 to 36.
bool ReadWriteAnswer(const QByteArray &payload, Descriptor *item);

// Messages out of a byte stream, one length prefix after the other. A negative length or one
// above kMaxMessage is a broken stream: next() then reports it and the caller drops the link.
class Reader
{
public:
    enum Result { Incomplete, Message, Broken };

    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    Result next(QByteArray *payload);
    void reset() { m_buffer.clear(); }
    // Bytes received of messages not yet whole.
    int buffered() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
};

} // namespace net2
} // namespace jvl

#endif // JVL_NET2FRAME_H
