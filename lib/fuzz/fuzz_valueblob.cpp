// Feeds arbitrary bytes to the value blob decoder, as a damaged instance database would.
// A blob the check passes must decode completely, and no decode may hold more values than
// the blob has bytes.
#include <jorvcore/base/valuestreamcheck.h>
#include <jorvlib/vmath.h>

#include <QtCore/QByteArray>
#include <QtCore/QtEndian>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray blob(reinterpret_cast<const char *>(data), int(size));
    const bool passed = jvl::CheckValueStream(blob);
    const QList<QVariant> values = jvl::algo::vmath::ConvertToQVariantList(blob);
    if (values.size() > blob.size())
        __builtin_trap();
    if (passed && values.size() != qFromLittleEndian<qint32>(blob.constData()))
        __builtin_trap(); // the check let through what Qt's reader cannot read
    const JorvVArray sized = jvl::algo::vmath::ConvertToJorvVArray(blob, 4);
    if (sized.size() != 4)
        __builtin_trap();
    return 0;
}
