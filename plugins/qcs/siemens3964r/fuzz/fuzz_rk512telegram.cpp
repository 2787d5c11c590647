// The bytes of a 3964R line as the QCS link's receive side takes them: cut at each complete
// telegram end, checked, read as an RK512 header with its data words, applied to the data
// block map and answered with a fetch reaction.
#include "rk512blocks.h"
#include "rk512telegram.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace jvl::rk512;
    Blocks blocks;
    blocks.size(10, 100);

    const Blocks::Source source = [](int, int, int count) {
        jvl::JorvVArray values;
        for (int i = 0; i < qMin(count, 600); ++i)
            values.append(i % 3 ? QVariant(i * 0.5) : QVariant(QStringLiteral("x")));
        return values;
    };
    QByteArray received;
    for (size_t i = 0; i < size; ++i) {
        received.append(char(data[i]));
        if (received.size() > 4096)
            received.clear();
        if (!IsComplete(received))
            continue;
        const QByteArray telegram = CheckTelegram(received);
        received.clear();
        Header header;
        if (!header.read(telegram))
            continue;
        blocks.apply(header.db, header.offset, DataWords(telegram));
        unsigned int errors = 0;
        const QVector<quint16> words = blocks.fetch(header.db, header.offset, header.size, 10, 100, source, &errors);
        FrameTelegram(Reaction(words));
    }
    return 0;
}
