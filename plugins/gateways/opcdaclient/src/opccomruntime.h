#ifndef JORV_OPCDACLIENT_OPCCOMRUNTIME_H
#define JORV_OPCDACLIENT_OPCCOMRUNTIME_H

// COM in the plug-in thread, shared by the loaded instances: initialised when the first one
// loads and uninitialised when the last one unloads. Process security asks for connect-level
// authentication with impersonation, never none: OPC traffic over DCOM stays authenticated.

namespace opcdaclient {

class OpcComRuntime
{
public:
    // One more user; the first initialises COM. False (and no user counted) when that fails.
    bool acquire();
    // One user less; the last uninitialises COM.
    void release();
    int users() const { return m_users; }

private:
    int m_users = 0;
};

} // namespace opcdaclient

#endif // JORV_OPCDACLIENT_OPCCOMRUNTIME_H
