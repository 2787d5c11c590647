#include "opccomruntime.h"

#include <opcfake.h>

namespace opcdaclient {

bool OpcComRuntime::acquire()
{
    if (m_users == 0) {
        if (FAILED(opcfake::coInitialize()))
            return false;
        constexpr DWORD impersonate = 3;
        opcfake::coInitializeSecurity(opcfake::AuthnConnect, impersonate);   // result ignored
    }
    ++m_users;
    return true;
}

void OpcComRuntime::release()
{
    if (m_users == 0)
        return;
    if (--m_users == 0)
        opcfake::coUninitialize();
}

} // namespace opcdaclient
