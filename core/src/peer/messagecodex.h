#ifndef JORV_MESSAGECODEX_H
#define JORV_MESSAGECODEX_H

#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>
#include <jorvcore/jorv3core_global.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace jvl {

// Decoded peer messages. A record made before decoding holds the default property,
// an empty text, an empty value array and an invalid QVariant.
struct NewName
{
    qint32 command = 0;
    qint32 handle = 0;
    QString name;
    UserDataProperty property;
};

struct PublishThis
{
    qint32 command = 0;
    qint32 handle = 0;
    QString name;
    UserDataProperty property;
    JorvVArray values;
};

struct UpdateEvent
{
    qint32 command = 0;
    qint32 handle = 0;
    qint32 index = 0;
    qint32 count = 0;
    QVariant userData;
    JorvVArray values;
};

struct ProcedureError
{
    qint32 command = 0;
    QVariant error;
};

// Builds and parses the messages of the peer link. Every message is written with
// QDataStream version 17, little-endian: int32 length of what follows, int32 command,
// payload. The Construct operations return whole messages; the Decode operations take
// bodies (the message without its length field, as the transport delivers them).
//
// Stateless: every operation is reentrant and may run on any thread.
//
// The decoders check every count and length against the bytes of the body before
// anything is allocated, and accept only value types whose encoding they can check.
// A body that fails the check decodes to the empty record and sets *ok to false;
// the link then drops the connection.
class JORV3CORE_EXPORT MessageCodex
{
public:
    enum Command : qint32 {
        CmdProcedureError = -1,
        CmdAttach = 1,
        CmdUpdateRequest = 3,
        CmdUpdate = 4,
        CmdNewName = 200,
        CmdPublish = 300,
        CmdPublisherDown = 400
    };

    // The stream version every peer speaks (Qt 5.6 to 5.11).
    static constexpr int StreamVersion = 17;
    // Highest index + count an update may reach: a tag grows to the end of an update, so
    // an index from the wire is a length and is bounded like one (4 Mi values).
    static constexpr qint32 MaxWireIndex = 1 << 22;

    MessageCodex &operator=(const MessageCodex &) = default;

    static QByteArray ConstructAttachToGlobalPub(int handle);
    static QByteArray ConstructNewName(const QString &name, int handle, UserDataProperty property);
    static QByteArray ConstructProcedureError(const QVariant &error);
    static QByteArray ConstructPublishMessage(const QString &name, int handle,
                                              UserDataProperty property, const JorvVArray &values);
    static QByteArray ConstructPublisherDown(int handle);
    static QByteArray ConstructUpdate(int handle, int index, const JorvVArray &values,
                                      const QVariant &userData, int command);

    // The body's first int32; 0 for a body shorter than 4 bytes (ok false).
    static int DecodeCMD(const QByteArray &body, bool *ok = nullptr);
    // The body's second int32: the handle of attach and publisher-down messages.
    static int DecodeHND(const QByteArray &body, bool *ok = nullptr);
    static int DecodePublisherDown(const QByteArray &body, bool *ok = nullptr);
    static NewName DecodeNewNames(const QByteArray &body, bool *ok = nullptr);
    static PublishThis DecodePublishMessage(const QByteArray &body, bool *ok = nullptr);
    static UpdateEvent DecodeUpdate(const QByteArray &body, bool *ok = nullptr);
    static ProcedureError DecodeProcedureError(const QByteArray &body, bool *ok = nullptr);

    // The command and the int32 after it (the handle of messages 1, 3, 4, 300 and 400) from
    // the first bytes of a body that is still arriving; false while fewer than 8 are there.
    static bool DecodeHead(const char *head, int size, qint32 *command, qint32 *handle);

    // Checks that the body is a complete, well-formed message of a command this
    // codec knows, and that it decodes. Unknown commands pass (receivers ignore them).
    // On failure, *why says what was wrong, for the log.
    static bool CheckBody(const QByteArray &body, QString *why = nullptr);

    // Scramble envelope: the message wrapped behind the key.
    static QByteArray WrapInEnvelope(const QString &key, const QByteArray &message);

    enum EnvelopeResult { EnvelopeOk, EnvelopeMalformed, EnvelopeWrongKey };
    // Unwraps a received envelope body (the envelope without its first field) into the
    // wrapped message's body. The key is compared with the given one; on a mismatch
    // the result is EnvelopeWrongKey and *body is left empty.
    static EnvelopeResult UnwrapEnvelope(const QByteArray &envelopeBody, const QString &key,
                                         QByteArray *body);
    // Where the wrapped message's body begins in the first `size` bytes of an envelope body
    // that is still arriving: its offset once the envelope's head is there and carries the
    // key; -1 while the head is incomplete; -2 for a head with another key or that is not
    // an envelope's (left to UnwrapEnvelope, once the envelope is whole).
    static int EnvelopeBodyOffset(const char *head, int size, const QString &key);
};

} // namespace jvl

#endif // JORV_MESSAGECODEX_H
