#include "moxalogging.h"

namespace moxa {

Q_LOGGING_CATEGORY(lcMoxaCategory, "jorv.moxa")

const QLoggingCategory &lcMoxa()
{
    return lcMoxaCategory();
}

} // namespace moxa
