#ifndef JORV_WIREVALUES_P_H
#define JORV_WIREVALUES_P_H

// The peer link's field encodings (QDataStream version 17, little-endian) without a stream
// device: a QDataStream on a byte array makes and destroys a QBuffer each time and reads
// every field through QIODevice, which costs more than the rest of an update's road. The
// value types tags carry are written and read here directly; every other type goes through
// QDataStream itself, so the bytes are Qt's in every case. Not a public header.

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QByteArray>
#include <QtCore/QVariant>
#include <QtCore/QtEndian>

#include <memory>

class QDataStream;

namespace jvl {
namespace Internal {

// Appends fields to a byte array.
class WireWriter
{
public:
    explicit WireWriter(QByteArray &out) : m_out(out) {}

    void int32(qint32 value);
    // Writes over four bytes already written at the offset.
    void int32At(int offset, qint32 value);
    void string(const QString &text);
    void variant(const QVariant &value);
    // int32 count, then each value.
    void values(const JorvVArray &values);

private:
    QByteArray &m_out;
};

// Reads the fields of a body. Meant for bodies the scanner (wirescanner_p.h) has passed;
// it still checks every length against the bytes left, and a read past them or a value
// QDataStream refuses makes ok() false.
class WireReader
{
public:
    // Direct: only the types read here without QDataStream; any other makes ok() false
    // and streamFound() true. Safe on bodies nobody has scanned, since every length is
    // checked as it is read.
    enum Mode { AllTypes, Direct };

    explicit WireReader(const QByteArray &body, Mode mode = AllTypes);
    ~WireReader();
    WireReader(const WireReader &) = delete;
    WireReader &operator=(const WireReader &) = delete;

    qint32 int32();
    QString string();
    QVariant variant();
    // int32 count, then that many values into out.
    void values(JorvVArray &out);

    bool ok() const { return m_ok; }
    // In Direct mode: a value of a type read through QDataStream was met.
    bool streamFound() const { return m_streamFound; }

private:
    bool take(qint64 bytes, const uchar **at);
    // The next sizeof(T) bytes as a little-endian T; 0 past the end.
    template <typename T>
    T little()
    {
        const uchar *p = nullptr;
        return take(sizeof(T), &p) ? qFromLittleEndian<T>(p) : T(0);
    }
    QVariant streamed();

    const QByteArray &m_body;
    const uchar *m_data;
    qint64 m_size;
    qint64 m_pos = 0;
    bool m_ok = true;
    const Mode m_mode;
    bool m_streamFound = false;
    std::unique_ptr<QDataStream> m_stream;  // for the types read through Qt, made on demand
};

} // namespace Internal
} // namespace jvl

#endif // JORV_WIREVALUES_P_H
