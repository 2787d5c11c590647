// The firmware download: on the operator's request (command 21) the image, a bare file
// name inside the firmware folder, is checked whole before anything is sent, then written
// into every present actuator in 16-byte blocks to all at once, verified by each, and the
// actuators are switched back and reset. One sub-step per call.
#include "jserialinstance.h"

#include <jorvvocabulary/actuatorvocabulary.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace jvl {

namespace {

using C = ActuatorCommand;

constexpr int kBlock = 16;             // bytes per DownLoadFirmware frame
constexpr int kImageLimit = 0x7000;    // 28672 bytes
constexpr int kImageBase = 0x8000;     // actuator address of the image's first byte
constexpr int kQuietLineEvery = 2048;  // bytes between the quiet-line pauses
constexpr int kSwitchWait = 500;       // ms
constexpr int kQuietLineWait = 1000;   // ms
constexpr int kVerifyWaits = 3;        // waits for the confirmations before going on

} // namespace

bool JSerialInstance::LoadFirmwareImage()
{
    const QString name = setupFirmwareFileName;
    // The handler admits bare names only; a stored name is checked the same way again.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String(".."))) {
        Log(0, QStringLiteral("*** firmware file name '%1' refused, no download ***").arg(name));
        return false;
    }
    const QString path = FirmwareFilePath();
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        Log(0, QStringLiteral("*** firmware file '%1' cannot be read, no download ***").arg(path));
        return false;
    }
    // Never more than the largest image: a bigger file is refused unread.
    const QByteArray image = file.read(kImageLimit + 1);
    if (image.size() < kBlock || image.size() > kImageLimit || image.size() % kBlock != 0) {
        Log(0, QStringLiteral("*** firmware file '%1' of %2 bytes refused: 16 to %3 bytes in whole "
                              "16-byte blocks expected ***")
                   .arg(path)
                   .arg(file.size())
                   .arg(kImageLimit));
        return false;
    }
    firmwareImage = image;
    return true;
}

int JSerialInstance::DownloadFirmware(int step)
{
    const int bc = Broadcast();
    const auto say = [this](const QString &text) { Log(2, text); };
    switch (step) {
    case 1:
        say(QStringLiteral("trying to load firmware file \"%1\", step #%2..").arg(setupFirmwareFileName).arg(step));
        if (!LoadFirmwareImage()) {
            for (bool &required : initRequired)
                required = true;
            return 0;
        }
        return 2;
    case 2:
        say(QStringLiteral("query actuators, step #%1..").arg(step));
        if (SendCommand(int(C::QueryActuatorsPresent), bc))
            Await(linkTimeout, int(C::QueryActuatorsPresent), -1);
        return 3;
    case 3:
        say(QStringLiteral("activating EPROM, step #%1..").arg(step));
        if (SendCommand(int(C::ActivateEPROMProgram), bc))
            Await(kSwitchWait, int(C::ActivateEPROMProgram), -1);
        return 4;
    case 4:
        say(QStringLiteral("disabling timeout, step #%1..").arg(step));
        if (SendCommand(int(C::DisableActuatorTimeout), bc))
            Await(kSwitchWait, int(C::DisableActuatorTimeout), -1);
        zoneCursor = 1;
        return 5;
    case 5:
        say(QStringLiteral("setting base address, step #%1..").arg(step));
        downloadAddress = kImageBase;
        if (zoneCursor <= nbrZones && present[zoneCursor - 1]) {
            SendCommand(int(C::SetNumberOfBytes), zoneCursor);
            actInitStatus[zoneCursor - 1] = int(ActuatorInitStatus::DownloadingFirmware);
        }
        if (++zoneCursor <= nbrZones)
            return 5;
        PublishChanged(".Act.InitStatus", actInitStatus);
        zoneCursor = 1;
        m_quietLineWaited = false;
        return 6;
    case 6: {
        Log(4, QStringLiteral("downloading program, step #%1..").arg(step));
        const int offset = downloadAddress - kImageBase;
        if (offset < firmwareImage.size()) {
            // At each 2048-byte boundary the line must have been quiet for one wait.
            // A reply that ends the wait early means the line is not quiet yet: wait again.
            if (offset % kQuietLineEvery == 0 && (!m_quietLineWaited || m_receiver.ReplyPending())) {
                Await(kQuietLineWait, int(C::DownLoadFirmware), -1);
                m_quietLineWaited = true;
                return 6;
            }
            m_quietLineWaited = false;
            SendCommand(int(C::DownLoadFirmware), bc);
            downloadAddress += kBlock;
            // The blocks to all actuators go unanswered: a line busy with them is not silent.
            m_receiver.Start();
            return 6;
        }
        if (m_receiver.ReplyPending()) {
            Await(kQuietLineWait, int(C::DownLoadFirmware), -1);
            return 6;
        }
        say(QStringLiteral("downloading completed, step #%1..").arg(step));
        zoneCursor = 0;
        NextPresentZone(zoneCursor);
        for (bool &verified : downloadVerified)
            verified = false;
        m_verifyWaits = 0;
        return 7;
    }
    case 7:
        if (zoneCursor > nbrZones)
            return 8;
        say(QStringLiteral("verifying download for actuator #%1..").arg(zoneCursor));
        SendCommand(int(C::VerifyDownLoad), zoneCursor);
        NextPresentZone(zoneCursor);
        return zoneCursor > nbrZones ? 8 : 7;
    case 8: {
        int verified = 0;
        bool all = true;
        for (int i = 0; i < nbrZones && all; ++i) {
            if (!present[i])
                continue;
            all = downloadVerified[i];
            verified += all ? 1 : 0;
        }
        say(QStringLiteral("check if all downloads OK, so far %1 of %2, step #%3..").arg(verified).arg(nbrZones).arg(step));
        if (all)
            return 9;
        // The confirmations get a bounded wait; then the actuators are switched back and
        // reset all the same, instead of the line falling silent with their time-outs off.
        if (m_verifyWaits++ < kVerifyWaits) {
            Await(kSwitchWait, int(C::VerifyDownLoad), -1);
            return 8;
        }
        for (int i = 0; i < nbrZones; ++i) {
            if (present[i] && !downloadVerified[i])
                Log(0, QStringLiteral("*** firmware download not confirmed by actuator #%1 ***").arg(i + 1));
        }
        return 9;
    }
    case 9:
        say(QStringLiteral("activating RAM, step #%1..").arg(step));
        if (SendCommand(int(C::ActivateRAMProgram), bc))
            Await(kSwitchWait, int(C::ActivateRAMProgram), -1);
        return 10;
    case 10:
        say(QStringLiteral("enabling timeout, step #%1..").arg(step));
        if (SendCommand(int(C::EnableActuatorTimeout), bc))
            Await(kSwitchWait, int(C::EnableActuatorTimeout), -1);
        zoneCursor = 0;
        NextPresentZone(zoneCursor);
        return 11;
    case 11:
        if (zoneCursor <= nbrZones) {
            say(QStringLiteral("reset status zone #%1, step #%2..").arg(zoneCursor).arg(step));
            SendCommand(int(C::ResetActuatorStatus), zoneCursor);
            SendCommand(int(C::ReadActuatorStatus), zoneCursor);
            SendWithWritePosition(zoneCursor, rawPositions[zoneCursor - 1]);
            NextPresentZone(zoneCursor);
            return 11;
        }
        if (m_receiver.ReplyPending()) {
            m_receiver.WaitForReply(kQuietLineWait, 0, -1);
            return 11;
        }
        for (bool &required : initRequired)
            required = true;
        zoneCursor = 1;
        say(QStringLiteral("download completed, initializing actuators, step #%1..").arg(0));
        return 0;
    default:
        Log(1, QStringLiteral("*** download step %1 unknown, download ended ***").arg(step));
        return 0;
    }
}

} // namespace jvl
