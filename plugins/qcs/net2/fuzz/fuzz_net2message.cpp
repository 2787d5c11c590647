// The bytes of a Net2 server as the link takes them: length-prefixed messages out of the
// stream, each read as every kind of answer the link expects.
#include "net2frame.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace jvl::net2;
    Reader reader;
    reader.append(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    QByteArray payload;
    while (reader.next(&payload) == Reader::Message) {
        qint32 session = 0;
        ReadSessionId(payload, &session);
        const QVector<Descriptor> items = ReadPollAnswer(payload, 26);
        Descriptor item;
        QVector<QVariant> values;
        if (ReadItemAnswer(payload, 500, &item, &values))
            Write(item, 0, values);
        ReadWriteAnswer(payload, &item);
        Registration(items);
    }
    return 0;
}
