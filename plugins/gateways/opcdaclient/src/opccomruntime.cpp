/*
 * Counts the users of COM: acquire() raises the count only once COM is up, so a failed start must
 * not be paired with release().
 */
#include "opccomruntime.h"

#include <jorvcomobj.h>

namespace opcdaclient {

bool OpcComRuntime::acquire()
{
    if (m_users == 0) {
        if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
            return false;
        CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);   // result ignored
    }
    ++m_users;
    return true;
}

void OpcComRuntime::release()
{
    // A surplus release changes nothing, so the count never goes below zero.
    if (m_users == 0)
        return;
    if (--m_users == 0)
        CoUninitialize();
}

} // namespace opcdaclient
