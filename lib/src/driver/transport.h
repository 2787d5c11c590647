#ifndef JORV_TRANSPORT_H
#define JORV_TRANSPORT_H

#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QString>

namespace jvl {

// One channel from a driver to its device: a serial line, a TCP connection, a vendor's
// stand-in. The link supervisor opens and closes it; what travels over it is the driver's
// business, through the concrete transport's own calls.
class JORV3LIB_EXPORT LinkTransport
{
public:
    enum class OpenResult {
        Opened,       // the device can be reached
        Unreachable,  // set up, but the device did not answer the connect
        BadSettings   // the settings describe no channel; nothing was set up
    };

    virtual ~LinkTransport();

    // Sets the channel up and connects; a channel still open is closed first.
    virtual OpenResult open() = 0;
    // Gives the channel back; harmless on a closed one.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // For log lines: the kind of channel ("serial Modbus RTU"), the protocol word
    // ("Modbus") and the settings as configured ("COM4,19200,N,8,1").
    virtual QString describe() const = 0;
    virtual QString protocol() const = 0;
    virtual QString address() const = 0;
};

} // namespace jvl

#endif // JORV_TRANSPORT_H
