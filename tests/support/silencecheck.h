#ifndef JORV_TESTSUPPORT_SILENCECHECK_H
#define JORV_TESTSUPPORT_SILENCECHECK_H

// A device that keeps its connection but answers nothing, as a plant meets it behind a device
// server with a dead line: the driver's heartbeat stops within one poll cycle plus the link
// time-out, stays still while the driver keeps asking, the link status shows the fault, and
// the heartbeat counts again once the device answers. One check for every driver and link.

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>

namespace jvl {
namespace test {

struct SilenceCheck
{
    QString heartBeat;            // the heartbeat tag
    int pollCycleMs = 0;          // as the instance is set up (system time, not scaled)
    int linkTimeoutMs = 0;
    int heartBeatPeriodMs = 1000; // how often the heartbeat counts while the device answers
    // Switches the device's silence on (true) and off.
    std::function<void(bool)> silence;
    // The link status shows the fault; polled while the device is silent.
    std::function<bool()> faultShown;
    // Optional: what the device has been asked so far (a request count), to see the driver
    // keep trying (reconnects included) while its heartbeat stays still.
    std::function<int()> requests;
    // Optional: the link status is sound again once the device answers.
    std::function<bool()> recovered;

    // The common form: <prefix>.Link.HeartBeat, the poll cycle and link time-out as
    // <prefix>.Link.PollCycle and .Link.Timeout hold them now, and <prefix>.Link.Connected,
    // sound at `connected` and showing the fault at any other value.
    static SilenceCheck forLink(const QString &prefix, const QVariant &connected);
};

// Runs the check from a counting heartbeat; empty when it held, else what failed. Waits on
// conditions only; the one bound on time is the issue itself (the last count after the
// silence began), taken with room for a loaded machine.
QString CheckSilence(const SilenceCheck &check);

// A fault that leaves every reply as whole as the protocol can check it (bytes of no frame
// after a whole reply, a flipped byte where no check reaches): replies are still taken, so the
// heartbeat counts `counts` times through it, and the link status stays sound (recovered, if
// given, holds at the end). check.silence switches the fault; empty when it held.
QString CheckCountsThrough(const SilenceCheck &check, int counts = 3);

} // namespace test
} // namespace jvl

#endif // JORV_TESTSUPPORT_SILENCECHECK_H
