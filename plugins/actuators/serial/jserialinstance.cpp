/*
 * Runs one serial actuator driver instance: it sets up the database and tags from the start
 * arguments, holds the link settings and builds the commands that go out on the bus. Construction
 * goes from database to arguments to tags and ends with the link start; destruction silences
 * timers, receiver and socket before tags and database go. Commands leave through
 * SendActuatorCommand, and replies come back through ParseReply, which tells the link bookkeeping
 * about accepted ones. The poll cycle and the timeout share one exchange window, so a change to
 * either recomputes it.
 */
#include "jserialinstance.h"

#include "jserialdatatags.h"
#include "jseriallegacylink.h"
#include "jseriallegacytags.h"
#include "jserialtags.h"
#include "jserialtransport.h"

#include <jorvlib/argumentreader.h>
#include <jorvlib/elementconversions.h>
#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvvocabulary/actuatorvocabulary.h>
#include <jorvlib/jorvdbthread3.h>
#include <jorvlib/tagpreparation.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cstdlib>

namespace jvl {

Q_LOGGING_CATEGORY(lcJSerial, "jorv.plugin.jserial")

namespace {

using C = ActuatorCommand;

// The lists hold plain ints, the form in which SendActuatorCommand takes a code. Order is kept.
QVector<int> Codes(std::initializer_list<C> commands)
{
    QVector<int> codes;
    for (C c : commands)
        codes.append(int(c));
    return codes;
}

} // namespace

// TagPrefix reads the arguments while the base is being built, before they are moved into
// m_arguments. The parameter is spent after that, so the body must use m_arguments.
JSerialInstance::JSerialInstance(PluginInterface *plugin, QString name, QStringList arguments)
    : DriverInstance(plugin, TagPrefix(name, arguments), &lcJSerial),
      m_arguments(std::move(arguments)),
      m_receiver(*this, *this, this),
      m_parser(*this, *this)
{
    // The block protocol's simulation draws from the C library generator.
    std::srand(unsigned(QDateTime::currentSecsSinceEpoch()));
    simulationRandom.seed(quint32(QDateTime::currentMSecsSinceEpoch()));

    // A database that does not open refuses the start (the loader logs why).
    if (!OpenDatabase(InstanceName(), 1))
        return;
    ArgumentReader words(m_arguments);
    // This key hangs on the bare name, because it is the one that decides the prefix.
    words.has(name + QStringLiteral(".J-Serial.Prefix"));
    for (const char *key : {".Link.Threaded", ".Link.Settings", ".Firmware.Folder"})
        words.has(InstanceName() + QLatin1String(key));
    words.complainUnread();
    WarnArguments(words);
    m_firmwareFolder = ArgumentText(m_arguments, InstanceName() + QStringLiteral(".Firmware.Folder"));
    if (m_firmwareFolder.isEmpty())
        m_firmwareFolder = QFileInfo(DatabaseThread()->getDatabaseName()).dir().filePath(QStringLiteral("firmware"));
    // Order matters here: TagUnitCount answers ListedTags with the number of tags present at the
    // time of the call.
    CreateTags(JSerialTags::base());
    JSerialDataTags::createSetup(*this);
    CreateTags(JSerialTags::listing());
    CreateTags(JSerialTags::linkState());
    JSerialDataTags::createActual(*this);
    if (IsLegacySystem())
        JSerialLegacyTags::Start(*this);
    // Whatever needs a start argument from m_arguments must have read it by now; startLink finds
    // the list empty.
    m_arguments.clear();
    startLink();
}

// Signal sources are cut off first, so that releasing the links cannot call back into an instance
// that is being taken down. The last link state is published while the tags still exist, and only
// then are they deleted.
JSerialInstance::~JSerialInstance()
{
    m_legacy.reset();
    m_fastPollTimer.stop();
    m_pollTimer.stop();
    m_receiver.Stop();
    m_links.stopHeartBeat();
    m_links.stopReconnect();
    if (m_transport)
        m_transport->socket()->disconnect(this);
    disconnect(&m_links, nullptr, this, nullptr);
    m_links.releaseAll();
    linkConnected = false;
    PublishValue(".Link.Connected", false);
    heartBeat = 0;
    if (BridgePublication *t = tag(".Link.HeartBeat"))
        t->Update(QVariant(0), 0, QStringLiteral("publisher"));
    DeleteTags();
    CloseDatabase(1);
}

// The name "Line1" gives "Line1.J-Serial", or "Line1.Motor" if the argument holds "Motor".
QString JSerialInstance::TagPrefix(const QString &name, const QStringList &arguments)
{
    QString word = ArgumentText(arguments, name + QStringLiteral(".J-Serial.Prefix"));
    if (word.isEmpty())
        word = QStringLiteral("J-Serial");
    return name + QLatin1Char('.') + word;
}

QString JSerialInstance::ArgumentText(const QStringList &arguments, const QString &key)
{
    QList<QVariant> words;
    for (const QString &a : arguments)
        words.append(QVariant(a));
    return GetParameterValue(words, QVariant(key)).toString();
}

// A missing or blank argument, "0" and "false" in any case count as off. Any other text is on,
// even "no" or "off".
bool JSerialInstance::ArgumentFlag(const QStringList &arguments, const QString &key)
{
    const QString text = ArgumentText(arguments, key).trimmed();
    return !text.isEmpty() && text != QLatin1String("0") && text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

int JSerialInstance::TagUnitCount(int unit) const
{
    switch (unit) {
    case JSerialTags::Zones:
        return nbrZones;
    case JSerialTags::ListedTags:
        return Tags().size();
    case JSerialTags::Racks:
        return nbrRacks;
    }
    return 1;
}

void JSerialInstance::EventLog(int level, const QString &text) const
{
    Log(level, text);
}

// Replaces both query lists according to actuatorSystem as it is now, so a later change of system
// takes effect only after another call. Where motor currents are queried, the measuring command
// stands ahead of the one that reads them.
void JSerialInstance::chooseQueryCommands()
{
    switch (actuatorSystem) {
    case 10:
        m_actualQueryCommands = Codes({C::ReadActuatorSpeed, C::ReadActuatorVoltage, C::ReadActuatorTemperature,
                                       C::ReadMasterConfiguration});
        m_statusQueryCommands = Codes({C::ReadActuatorSpeed, C::ReadOperationMode, C::ReadVersionInfo});
        break;
    case 11:
    case 12:
        m_actualQueryCommands = Codes({C::ReadMasterStatus, C::ReadActuatorVoltage, C::ReadActuatorTemperature});
        m_statusQueryCommands = Codes({C::ReadMasterStatus, C::ReadMasterConfiguration, C::ReadVersionInfo,
                                       C::ReadActuatorSpeed, C::ReadOperationMode, C::ReadTriggerDelay,
                                       C::ReadCurrentSenseCycles, C::ReadHeatingUpTime, C::ReadSupplyFrequency,
                                       C::ReadActuatorVoltage, C::ReadActuatorTemperature, C::ReadWaveRatio});
        break;
    case 13:
    case 14:
        m_actualQueryCommands = Codes({C::ReadActuatorSpeed, C::ReadActuatorVoltage, C::ReadActuatorTemperature,
                                       C::MeasureMotorCurrents, C::ReadMotorCurrents, C::ReadMasterConfiguration});
        m_statusQueryCommands = Codes({C::ReadActuatorSpeed, C::ReadEncoderMode, C::ReadMaxPosition,
                                       C::ReadVersionInfo});
        break;
    default:
        m_actualQueryCommands = Codes({C::MeasureMotorCurrents, C::ReadLaggingMax, C::ReadActuatorSpeed,
                                       C::ReadActuatorVoltage, C::ReadActuatorTemperature, C::ReadMotorCurrents});
        m_statusQueryCommands = Codes({C::ReadEncoderMode, C::ReadPositionOffsHigh, C::ReadPositionOffsLow,
                                       C::ReadPositionOffsBlock, C::ReadAdConverterOffset, C::ReadAdConverterSlope,
                                       C::ReadTemperatureLimit, C::ReadActuatorNumber, C::ReadProductionCode,
                                       C::ReadVersionInfo});
        break;
    }
}

void JSerialInstance::takeLinkValue(const JorvVArray &values, int index, int low, int high, int fallback,
                                    int &held, const char *suffix)
{
    // Only a single value for element 0 is taken; anything else leaves the setting as it was.
    if (index != 0 || values.size() != 1)
        return;
    elements::ToInt(values.at(0), &held);   // a value that is no int leaves the held one
    // Both limits are allowed values. Outside them the fallback is taken, not the nearest limit: a
    // poll cycle of 499 becomes 5000, not 500. The tag is then rewritten to show the value in
    // force.
    if (held < low || held > high) {
        Log(1, QStringLiteral("%1 %2 out of range %3 to %4, %5 taken")
                   .arg(QLatin1String(suffix)).arg(held).arg(low).arg(high).arg(fallback));
        held = fallback;
        if (BridgePublication *t = tag(suffix))
            t->Update(QVariant(fallback), 0, QStringLiteral("publisher"));
    }
}

void JSerialInstance::UpdateLinkPollCycle(JorvVArray values, int index, QVariant)
{
    takeLinkValue(values, index, 500, 30000, 5000, pollCycle, ".Link.PollCycle");
    // The comparison uses the scaled interval, and an unchanged one is not set again, since that
    // would restart the wait of a running QTimer.
    if (m_pollTimer.interval() != ScaledInterval(pollCycle))
        m_pollTimer.setInterval(ScaledInterval(pollCycle));
    // With both fallbacks in force the window is 5000 + 10000 = 15000.
    m_links.setExchangeWindow(pollCycle + linkTimeout);
}

// A frame the parser rejects does not count as a completed exchange.
bool JSerialInstance::ParseReply(const QByteArray &frame)
{
    if (!m_parser.ParseReply(frame))
        return false;
    m_links.exchangeCompleted();
    return true;
}

// Returns true only if the frame was sent. The refused flag is set when CommandParameter yields no
// parameter and is otherwise left untouched, so the caller must clear it beforehand and can then
// tell a refusal from a failed send.
bool JSerialInstance::SendActuatorCommand(int code, int target, bool *refused)
{
    if (!IsActuatorCommand(code)) {
        Log(1, QStringLiteral("*** command %1 for actuator #%2 is no actuator command, not sent").arg(code).arg(target));
        return false;
    }
    const std::optional<QByteArray> taken = CommandParameter(code, target);
    if (!taken) {
        if (refused)
            *refused = true;
        return false;
    }
    const QByteArray &parameter = *taken;
    JSerialFrameOptions options;
    options.rack = IsRackSystem();
    options.simulation = simulation;
    options.check = setupLrcBlockCheck ? JSerialCheck::Lrc : JSerialCheck::Crc8;
    // The master status goes to every rack at once.
    const int address = code == int(ActuatorCommand::ReadMasterStatus) ? Broadcast() : BusAddress(target);
    const QByteArray frame = JSerialBuildFrame(code, address, parameter, options);
    const bool sent = SendBytes(frame);
    if (!sent || VerboseLevel() < 3)
        return sent;
    // Trailing end characters are left out of the log text and its count only: 12 bytes ending in
    // three of them are logged as 9 chars, though all 12 were sent.
    int end = frame.size();
    while (end > 0 && frame.at(end - 1) == JSerialEtx)
        --end;
    Log(3, QStringLiteral("transmitted %1 chars to actuator #%2: %3")
               .arg(end)
               .arg(target)
               .arg(LogSafeText(QString::fromLatin1(frame.left(end)))));
    return true;
}

void JSerialInstance::PublishZoneStates()
{
    PublishChanged(".Act.StatusBits", actStatusBits);
    PublishChanged(".Act.Status", statuses);
}

void JSerialInstance::UpdateLinkTimeout(JorvVArray values, int index, QVariant)
{
    // A timeout of 900 lies below the range and becomes 10000; 1000 is kept.
    takeLinkValue(values, index, 1000, 60000, 10000, linkTimeout, ".Link.Timeout");
    m_links.setExchangeWindow(pollCycle + linkTimeout);
}

} // namespace jvl
