#ifndef JORV_PEERFRAMECUTTER_H
#define JORV_PEERFRAMECUTTER_H

#include <jorvcore/jorv3core_global.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

namespace jvl {

// Cuts the byte stream of a peer link back into message bodies. A frame is a uint32 N,
// then the N bytes of one message, whose own int32 length field must be N - 4; the body
// is the message without that field. Bytes may arrive in any pieces: one at a time or
// many frames at once. No I/O: the transport feeds what the socket delivered.
//
// A frame whose length is below the smallest message, above MaxFrameLength, or whose
// two length fields disagree is bad; the cutter then stays bad until clear(), because
// nothing can find the next frame boundary again (the link is closed instead).
//
// A judge, where one is set, sees the head of every frame's body as its bytes arrive and
// may refuse the frame from it: the rest of a refused frame is dropped as it comes, never
// held, so a large frame nobody wants costs no more memory than a read.
class JORV3CORE_EXPORT PeerFrameCutter
{
public:
    enum Result { NeedMore, Body, Bad };
    enum Verdict { Undecided, Take, Skip };
    // head: the first `size` bytes of the body (at least 1), whole: the body's length. Asked
    // again with more bytes while it answers Undecided; once the body is complete,
    // Undecided takes it. It must not touch the cutter.
    using Judge = std::function<Verdict(const char *head, int size, int whole)>;

    // Largest message accepted, in bytes: far above any tag the system publishes, small
    // enough that a peer cannot make a host buffer without bound.
    static constexpr qint32 MaxFrameLength = 64 * 1024 * 1024;
    // Length field and command.
    static constexpr qint32 MinFrameLength = 8;

    void append(const QByteArray &bytes);
    void append(const char *data, qint64 size);
    // Room for up to size bytes at the buffer's end, for a reader to fill in place of an
    // append; commit(n) then takes the first n of them. Null while the cutter is bad.
    // Nothing else may touch the cutter between the two calls.
    char *reserve(qint64 size);
    void commit(qint64 size);

    // The next complete body, if the buffer holds one.
    Result next(QByteArray *body, QString *error = nullptr);
    // The same without a copy: *data points into the buffer and stays valid until the
    // next call of next(), append() or clear().
    Result next(const char **data, int *size, QString *error = nullptr);
    // The buffer as it is: a holder keeps a body taken in place alive through clear().
    QByteArray heldBytes() const { return m_buffer; }

    // Forgets buffered bytes and a bad state: the next byte starts a new frame. The judge
    // and the counts of refused frames stay.
    void clear();

    void setJudge(Judge judge) { m_judge = std::move(judge); }
    // Refused frames dropped whole, and the bytes dropped unread (length fields included).
    quint64 skippedFrames() const { return m_skippedFrames; }
    quint64 skippedBytes() const { return m_skippedBytes; }

    // Length of the frame whose first field has been read; 0 at a frame boundary.
    qint32 pendingLength() const { return m_pending; }
    qint64 buffered() const { return m_buffer.size() - m_offset; }
    bool isBad() const { return m_bad; }

private:
    // A buffer read to its end starts again at its beginning.
    void rewindWhenRead();
    // Before bytes are added: consumed ones dropped, room kept across frames.
    void makeRoom();
    // Drops what has arrived of a refused frame; true once all of it is gone.
    bool dropSkipped();

    QByteArray m_buffer;
    qint64 m_offset = 0;
    // Bytes of m_buffer's end handed out by reserve() and not yet committed.
    qint64 m_reserved = 0;
    qint32 m_pending = 0;
    bool m_bad = false;
    QString m_error;
    Judge m_judge;
    // The pending frame was judged (or needs no judge); bytes of a refused one still to drop.
    bool m_judged = false;
    qint64 m_skipLeft = 0;
    quint64 m_skippedFrames = 0;
    quint64 m_skippedBytes = 0;
};

} // namespace jvl

#endif // JORV_PEERFRAMECUTTER_H
