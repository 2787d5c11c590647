// Feeds arbitrary bytes to the legacy line reader of a Wyland system on the tests' bench, with
// the zone count, simulation and auto-enable chosen by the first byte; what the protocol sends
// in simulation comes back as an echo would return it, a bounded number of times. The line
// buffer stays within its limit and no per-zone array changes its size.
#include "../tests/legacybench.h"

#include <cstddef>
#include <cstdint>

namespace {

using jvl::test::LegacyBench;

void check(const LegacyBench &b, int zones)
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
    LegacyBench b(zones, zones % 2 ? 15 : 16, data[0] & 0x80);
    b.setupActuatorAutoEnable = data[0] & 0x40;
    b.verbose = 4;  // every log line is formed
    for (size_t i = 1; i < size; ++i) {
        // A byte of 0xFF posts a poll, so the sequencer runs on what came before.
        if (data[i] == 0xFF)
            b.PostEvent(jvl::JSerialEvent::PollTriggered);
        else
            b.legacy.ReceiveByte(char(data[i]));
    }
    b.echo(64);
    check(b, zones);
    return 0;
}
