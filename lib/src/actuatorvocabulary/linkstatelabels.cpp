/*
 * Returns the two link state texts as one constant list, false first.
 */
#include <jorvvocabulary/linkstatelabels.h>

namespace jvl {

QString LinkConnectedStateLabels()
{
    return QStringLiteral("disconnected;connected");
}

} // namespace jvl
