// Feeds arbitrary bytes to the DE scanner frame decoder: the first byte chooses the number of
// databoxes of the profile, the rest is the frame as received (short, long or garbled). The
// profile must have that length and hold only 0 and valid databox values.
#include "de485scanner.h"

#include <QtCore/QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    using jvl::de485::ScannerFrame;
    const int databoxes = 1 + data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const ScannerFrame frame = ScannerFrame::Parse(bytes);
    if (frame.values.size() != frame.databoxes || frame.ValidCount() > frame.databoxes)
        __builtin_trap();
    const JorvVArray profile = frame.Profile(databoxes);
    if (profile.size() != databoxes)
        __builtin_trap();
    int placed = 0;
    for (const QVariant &v : profile) {
        const int value = v.toInt();
        if (value != 0 && !ScannerFrame::IsValid(value))
            __builtin_trap();
        placed += value != 0;
    }
    if (placed > frame.ValidCount())
        __builtin_trap();
    return 0;
}
