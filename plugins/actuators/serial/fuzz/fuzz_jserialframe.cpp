// Feeds arbitrary bytes to the serial actuators' block-protocol receiving side: the frame
// assembler, then the reply parser on every frame it cuts, for a single, two grouped rack
// and a plain rack system. The parser also gets the frames whose check fails: its safety
// must not rest on the check, and the fuzzer reaches it far more often so. The first byte
// chooses the system, the zone count and the check.
#include "jserialcommon.h"
#include "jserialframe.h"
#include "jserialreplyparser.h"

#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtCore/QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

class Bench : public jvl::JSerialCommon, public jvl::JSerialParserHost
{
public:
    Bench(int system, int zones) : parser(*this, *this)
    {
        SetSystem(system);
        SetZoneCount(zones);
        linkConnected = true;
    }
    void IssueCommand(int code, int) override
    {
        if (!jvl::IsActuatorCommand(code))
            __builtin_trap();
    }
    void CheckAlarms(int zone) override
    {
        if (!IsZone(zone))
            __builtin_trap();
    }
    void PublishZoneStates() override {}
    void EventLog(int, const QString &) const override {}

    jvl::JSerialReplyParser parser;
};

const int kSystems[] = {3, 10, 11, 13};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int system = kSystems[data[0] & 3];
    const int zones = 1 + ((data[0] >> 2) & 0x1F) * (system >= 10 ? 16 : 8);
    const jvl::JSerialCheck check = (data[0] & 0x80) ? jvl::JSerialCheck::Lrc : jvl::JSerialCheck::Crc8;
    Bench bench(system, qMin(zones, system >= 10 ? 500 : 252));
    const int presence = bench.present.size();
    const int racks = bench.actMasterStatus.size();

    jvl::JSerialFrameAssembler assembler;
    for (size_t i = 1; i < size; ++i) {
        const auto result = assembler.push(char(data[i]), check);
        if (assembler.pending() >= jvl::JSerialFrameAssembler::DefaultLimit)
            __builtin_trap();  // the buffer stays bounded
        if (result == jvl::JSerialFrameAssembler::Result::Frame
            || result == jvl::JSerialFrameAssembler::Result::BadCheck) {
            bench.parser.ParseReply(assembler.frame());
            if (bench.present.size() != presence || bench.actMasterStatus.size() != racks
                || bench.statuses.size() != bench.nbrZones)
                __builtin_trap();  // no reply resizes what it fills
        }
    }
    return 0;
}
