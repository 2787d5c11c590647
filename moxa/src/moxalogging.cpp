/*
 * Wraps the two logging categories in plain functions that the header exports from the library.
 */
#include "moxalogging.h"

namespace moxa {

Q_LOGGING_CATEGORY(lcMoxaCategory, "jorv.moxa")

const QLoggingCategory &lcMoxa()
{
    return lcMoxaCategory();
}

Q_LOGGING_CATEGORY(lcMoxaIoCategory, "jorv.moxa.io", QtInfoMsg)

const QLoggingCategory &lcMoxaIo()
{
    return lcMoxaIoCategory();
}

} // namespace moxa
