// Feeds arbitrary bytes to the legacy line reader of a Wyland system, with the zone count,
// simulation and auto-enable chosen by the first byte; what the protocol sends in simulation
// comes back as an echo would return it, a bounded number of times. The line buffer stays
// within its limit and no per-zone array changes its size.
#include "jseriallegacy.h"

#include <QtCore/QByteArrayList>

#include <cstddef>
#include <cstdint>

namespace {

class Bench : public jvl::JSerialCommon, public jvl::JSerialLegacyPort
{
public:
    Bench(int zones, bool simulating, bool autoEnable) : legacy(*this, *this, 1)
    {
        actuatorSystem = zones % 2 ? 15 : 16;
        simulation = simulating;
        setupActuatorAutoEnable = autoEnable;
        setupPositionSlope = -40.0;
        setupPositionOffset = -100.0;
        SetZoneCount(zones);
        linkConnected = true;
    }

    bool SendBytes(const QByteArray &bytes) override
    {
        if (sent.size() < 64)
            sent.append(bytes);
        return true;
    }
    void Publish(const char *, const jvl::JorvIntArray &) override {}
    void Publish(const char *, const jvl::JorvDoubleArray &) override {}
    void Publish(const char *, const jvl::JorvBoolArray &) override {}
    void PublishValue(const char *, int) override {}
    void PublishAlarmHead(const jvl::JorvIntArray &) override {}
    void StartReceiveTimer(int) override {}
    void StartResponseWait(int) override {}
    void StopResponseWait() override {}
    int VerboseLevel() const override { return 4; }
    void Log(int, const QString &) const override {}

    jvl::JSerialLegacy legacy;
    QByteArrayList sent;

protected:
    void ResizeZoneArrays() override { legacy.ResizeZoneArrays(); }
    void ProcessEvent(jvl::JSerialEvent event) override { legacy.HandleEvent(event); }
    void EventLog(int, const QString &) const override {}
};

void check(const Bench &b, int zones)
{
    if (b.legacy.PendingLine().size() > jvl::JSerialLegacy::kLineLimit || b.statuses.size() != zones
        || b.positions.size() != zones || b.actuatorDisable.size() != zones || b.alarmData.size() != 600
        || b.legacy.actSlaveSwitches.size() != zones)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int zones = data[0] % 140 + 1;
    Bench b(zones, data[0] & 0x80, data[0] & 0x40);
    for (size_t i = 1; i < size; ++i) {
        // A byte of 0xFF posts a poll, so the sequencer runs on what came before.
        if (data[i] == 0xFF)
            b.PostEvent(jvl::JSerialEvent::PollTriggered);
        else
            b.legacy.ReceiveByte(char(data[i]));
    }
    for (int echoed = 0; echoed < b.sent.size() && echoed < 64; ++echoed) {
        const QByteArray bytes = b.sent.at(echoed);
        for (char byte : bytes)
            b.legacy.ReceiveByte(byte);
    }
    check(b, zones);
    return 0;
}
