// Feeds arbitrary text to the LVM-6 reply parser: the input's first 16 characters are the
// block sent, the rest the collected reply ("<box>>" and the block). Whatever it accepts
// must name a zone of the instance or the box itself, and applying it must leave every
// array at its size.
#include "voithlvm6reply.h"

#include <jorvvocabulary/actuatorvocabulary.h>

#include <cstddef>
#include <cstdint>

using namespace jvl::voithlvm6;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static VoithLVM6Common common;
    static Lvm6ZoneArrays zones;
    if (common.nbrBoxes == 0) {
        common.nbrBoxes = 2;
        common.SetNbrZones(13);  // the second box only partly filled
        zones.Reset(13, 2);
    }
    static Lvm6ReplyParser parser(common, zones);

    const QString all = QString::fromLatin1(reinterpret_cast<const char *>(data), int(size));
    const QString sent = all.left(16);
    const QString entry = all.mid(16);
    Lvm6Reply reply;
    if (parser.Read(entry, sent, &reply, nullptr)
        && (reply.zone < -1 || reply.zone >= common.nbrZones || reply.box < 1 || reply.box > common.nbrBoxes))
        __builtin_trap();  // accepted an address the instance does not have
    parser.Parse(entry, sent);
    if (common.feedback.size() != 13 || common.statuses.size() != 13 || zones.statusBits.size() != 13
        || zones.serialNumber.size() != 13 || common.alarmData.size() != jvl::Lvm6AlarmLayout.size)
        __builtin_trap();
    return 0;
}
