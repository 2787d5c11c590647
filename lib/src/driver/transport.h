#ifndef JORV_TRANSPORT_H
#define JORV_TRANSPORT_H

#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QString>

#include <functional>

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

    // Where the transport writes the line of a fault that every attempt of its owner meets
    // again (settings that name no channel, a request it will not send); `kind` groups the
    // repeats. The link supervisor sets it when it takes the transport and thins the lines.
    using FaultReport = std::function<void(const QString &kind, const QString &text)>;
    void setFaultReport(FaultReport report);

protected:
    void reportFault(const QString &kind, const QString &text) const;

private:
    FaultReport m_faultReport;
};

} // namespace jvl

#endif // JORV_TRANSPORT_H
