#ifndef JVL_JSERIALINSTANCE_H
#define JVL_JSERIALINSTANCE_H

#include "jserialcommon.h"
#include "jserialreceiver.h"
#include "jserialreplyparser.h"

#include <jorvcore/base/jorvvarray.h>
#include <jorvvocabulary/actuatorvocabulary.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/driverinstance.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/linksupervisor.h>

#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QVector>

#include <functional>
#include <memory>
#include <optional>

namespace jvl {

class JSerialLegacyLink;
class JSerialTcpTransport;
struct JSerialLegacyTags;
struct JSerialTags;
struct JSerialDataTags;

// "jorv.plugin.jserial": every log line of the driver.
Q_DECLARE_LOGGING_CATEGORY(lcJSerial)

// One loaded serial actuator instance: one actuator system behind a serial device server
// reached over one TCP link. Its tag prefix is the instance name, a dot and the prefix
// word ("PM1.J-Serial"), which also names its database (<storage>/<prefix>.jserial.db).
// The system type and zone count are read once at start, range-checked and written back;
// the link runs on the kit's LinkSupervisor (30 s retries and the heartbeat through the
// time scale), the poll and fast-poll timers drive the protocols.
//
// Lives in one thread (its own with "<prefix>.Link.Threaded=true"): construction, tags,
// timers, socket and slots all run there.
class JSerialInstance : public DriverInstance,
                        public JSerialCommon,
                        public JSerialReceiverHost,
                        public JSerialParserHost
{
    Q_OBJECT

public:
    // plugin: the owning jvl::JSerial, which outlives the instance.
    JSerialInstance(PluginInterface *plugin, QString name, QStringList arguments);
    ~JSerialInstance() override;

    // The tag prefix: the instance name, "." and the word "<name>.J-Serial.Prefix=..." or
    // "J-Serial".
    static QString TagPrefix(const QString &name, const QStringList &arguments);
    // The text after "=" of the first argument word holding the key; empty without one.
    static QString ArgumentText(const QStringList &arguments, const QString &key);
    // An argument word read as a switch: false when absent, empty, "0" or "false".
    static bool ArgumentFlag(const QStringList &arguments, const QString &key);

    QString LinkSettings() const { return m_linkSettings; }
    const QVector<int> &ActualQueryCommands() const { return m_actualQueryCommands; }
    const QVector<int> &StatusQueryCommands() const { return m_statusQueryCommands; }

    // Writes the bytes to the device server; false unless connected and all were taken.
    bool SendBytes(const QByteArray &bytes);
    // Marks every zone as not responding (status 9) and publishes it.
    void DisableAllZones();
    // Closes the connection to the device server; it is opened again after the retry
    // interval (a request went unanswered past its time-out).
    void DropLink() override;

    // Pushes the actual data read since the last push into the tags (change-only); a zone
    // whose LVDT mode is on shows its LVDT position, others their raw position (the
    // ModuleTherm IR racks of system 11 with a thermal time constant of 60 s or more keep
    // the position the protocol computed).
    void UpdateActualData();
    // Acts on the zone modes changed since the last call: a zone enabled again gets its
    // status reset and read (commands 27, then 26); then the modes, set-points and commands
    // are pushed.
    void ApplyActuatorModes();
    // The firmware file the download reads: the bare file name inside the firmware folder
    // ("<prefix>.Firmware.Folder=" argument word, default "<storage>/firmware").
    QString FirmwareFilePath() const;

    bool ParseReply(const QByteArray &frame) override;
    void PublishReceiveTimeout() override;
    int TraceLevel() const override { return VerboseLevel(); }

    // The commands the reply parser answers with: queued, and sent by the sequencer one at
    // a time, each with its reply wait.
    void IssueCommand(int code, int target) override;
    // A reboot or NAK the parser found: handled in the sequencer's next alarm pass.
    void CheckAlarms(int zone) override;
    void PublishZoneStates() override;
    void ReceiveLegacyByte(char byte) override;
    bool AskedSinceLastByte() const override { return m_asked; }

public slots:
    void UpdateLinkPollCycle(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateLinkTimeout(JorvVArray values, int index = 0, QVariant userData = QString());
    void LinkPollCycleTriggered();
    void FastPollingTriggered();

    // The write handlers of the setup, set-point, mode and calibration tags, and of
    // ".Act.Status". Each runs once at start with the tag's starting values (the
    // calibration controls excepted) and after every accepted write; a scalar takes one
    // value at index 0, a zone array the written window clipped at the zones. A value that
    // does not convert or is out of range leaves the setting in force, which is then shown.
    void UpdateSetupAddressTable(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupActuatorAutoEnable(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupSimulationMode(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupPositionSlope(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupPositionOffset(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupPositionDeadBand(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupPositionDeltaMax(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupPositionNbrRetries(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupPositionMinimum(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupPositionMaximum(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupFirmwareFileName(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupProductionCodeList(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupLrcBlockCheck(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupDisableResetControls(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupDisableWritePosition(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupDistanceCheckActive(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupBendingCheckActive(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupAbsoluteMeasurement(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupCommonLvdtSlope(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupPositionStepMax(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupEStopEnable(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupHighTempHysteresis(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateActuatorModeDisable(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetPosition(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetWritePosition(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetWriteParameter(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetCommand(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetSpeedCycles(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupOperationMode(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupCurrentSenseCycles(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupSupplyFrequency(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupHeatingUpTime(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetupTimeConstant(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetTriggerDelay(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetCalibrationSpeed(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetLaggingMax(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetUseEncoder(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetMotorCurrent(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetTemperatureLimit(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetLvdtModeEnable(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetDifferenceMax(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetRotationRange(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateSetSerialNumber(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateCalibrationSelectZones(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateCalibrationSelectAll(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateCalibrationStart(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateCalibrationStop(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateCalibrationCopy(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateCalibrationPreset(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateActResetStatus(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateActStatus(JorvVArray values, int index = 0, QVariant userData = QString());

private:
    // A field a value does not fit, as its line names it.
    struct Unfit
    {
        elements::WireField field;
        QString what;
    };

    friend struct JSerialTags;
    friend struct JSerialDataTags;
    friend struct JSerialLegacyTags;

    int TagUnitCount(int unit) const override;
    void EventLog(int level, const QString &text) const override;
    // The legacy line systems (15 and 16) hand both to their protocol.
    void ProcessEvent(JSerialEvent event) override;
    void ResizeZoneArrays() override;

    BridgePublication *tag(const char *suffix) const { return Tag(QLatin1String(suffix)); }

    // The one-value link settings of a handler: a convertible value is taken, one out of
    // range replaced by the fallback and published back. Other writes are ignored.
    void takeLinkValue(const JorvVArray &values, int index, int low, int high, int fallback,
                       int &held, const char *suffix);
    void chooseQueryCommands();

    // Handler steps (jserialhandlers.cpp). The window checks log the update request when
    // they pass.
    bool scalarWindow(const char *suffix, const JorvVArray &values, int index) const;
    bool zoneWindow(const char *suffix, const JorvVArray &values, int index) const;
    template <typename T>
    void takeScalar(const char *suffix, T &held, const JorvVArray &values, int index);
    // The written window into the zones, each value through take(value, zone's element),
    // then the array in force shown.
    template <typename Array, typename Take>
    void takeZones(const char *suffix, Array &array, const JorvVArray &values, int index, Take take);
    template <typename Array>
    void takeZones(const char *suffix, Array &array, const JorvVArray &values, int index);
    // The written window taken whole when check(value, zone, element, unfit) takes every
    // value; else one line for the first that does not fit, nothing taken, and the array in
    // force shown again. False for a refused or ignored write.
    template <typename Array, typename Check>
    bool takeZonesWhole(const char *suffix, Array &array, const JorvVArray &values, int index, Check check);
    // takeZonesWhole for a window of numbers: an element that is no number at all (a text such
    // as "x") leaves its zone as it is, with a line, and the others are taken; a number that
    // does not fit still refuses the whole write.
    template <typename Array, typename Check>
    bool takeNumbersWhole(const char *suffix, Array &array, const JorvVArray &values, int index, Check check);
    // The line of a written value out of its range that the setting's fall-back replaced.
    void fellBack(const char *suffix, const QVariant &written, const QString &range, const QVariant &taken) const;
    // The take of a speed zone: whole hundreds from 100 to 500 Hz, else 200 Hz.
    std::function<void(const QVariant &, int &)> speedTaker(const char *suffix) const;
    // A written number whose form on the wire (a position, the lagging word) fits its field;
    // *unfit names the field whether it fits or not.
    using OnWire = bool (JSerialInstance::*)(double, qint64 *, Unfit *) const;
    bool takeOnWire(const QVariant &value, OnWire onWire, double &taken, Unfit *unfit) const;
    // The zone's write parameter gives the word of the register the code writes (any other
    // code needs none).
    bool registerWordFits(int code, int zone, Unfit *unfit) const;
    // Shows a scalar setting in its tag when the tag holds another value.
    void showValue(const char *suffix, const QVariant &value);
    // Scalar int within low .. high, else the setting in force (fallback when that is out
    // of range too); the setting is shown.
    void takeBounded(const char *suffix, int &held, const JorvVArray &values, int index, int low, int high,
                     int fallback);
    // Calibration control: acts on the qualifying zones when true was written.
    template <typename Qualifies, typename Act>
    void calibrationControl(const char *suffix, const JorvVArray &values, int index, const char *message,
                            Qualifies qualifies, Act act);
    void resetCalibrationControls(const char *suffix);
    void setAddress(int zone, int address);
    void renameProductionCodes(const QString &list, bool undo);
    // ---- Block protocol, driving side.
    // The sequencer (jserialsequencer.cpp): one step per fast-poll tick.
    void RunSequencer();
    // Sends the code to the target (a zone, or a raw address beyond them) unless the zone
    // is absent or, for most codes, not communicating: then a broadcast presence query
    // goes out instead, with its wait, and false is returned. Currents are not measured
    // while a zone positions. False too for a parameter that does not fit: no reply is due,
    // and *refused says so.
    bool SendCommand(int code, int target, bool *refused = nullptr);
    // The frame of the code with its parameter, to the target's bus address. A parameter
    // that does not fit its field sends nothing and sets *refused.
    bool SendActuatorCommand(int code, int target, bool *refused = nullptr);
    bool SendQueuedCommand();
    // Waits for the reply character of the code (-1: any) from the actuator (-1: any).
    void Await(int milliseconds, int code, int actuator);
    int Broadcast() const;
    // Moves the cursor to the next present zone, or to N + 1.
    int NextPresentZone(int &cursor) const;
    // Send the zone's query commands; return the code of the last one sent, whose reply
    // ends the wait, or -1 when none went out.
    int SendQueries(const QVector<int> &codes, int zone);
    int QueryConfiguration(int zone);
    int QueryActualInformation(int zone);
    void EndPass(int next);
    // The parameter of each code (jserialparameters.cpp); in simulation the reply's data.
    // None when a value does not fit its field: a line, and the command is not sent.
    std::optional<QByteArray> CommandParameter(int code, int target);
    std::optional<QByteArray> PositionText(const char *suffix, int zone, double value);
    std::optional<QByteArray> RegisterWrite(int code, int zone);
    // The fields the written values go out in (jserialwirefields.cpp). Each is checked when
    // the value is written and again when it is sent, since the scaling may change between.
    // A position as sent: limited to the position limits (block protocol), scaled and
    // rounded; the 24-bit position text, or the line's 16-bit position code.
    bool PositionOnWire(double value, qint64 *onWire, Unfit *unfit) const;
    bool LaggingOnWire(double value, qint64 *onWire, Unfit *unfit) const;
    // The word of a written trigger delay: checked when written only, since nothing scales it.
    static bool TriggerDelayWord(const QVariant &value, qint64 *word, Unfit *unfit);
    // The word of register W01 to W08 read from a write parameter text.
    bool RegisterWord(int reg, const QString &text, qint64 *word, Unfit *unfit) const;
    // The line of a value that no longer fits the field (a short name such as "W0D") when its
    // command is due: nothing is sent. The lines of one value and field are thinned while it
    // stays unfit (the 1st, 10th, 100th...); FitsAgain, once it goes out again, ends the run,
    // so that its next refusal is named at once.
    std::optional<QByteArray> NotSent(const char *suffix, int zone, const QString &field, const QVariant &value,
                                      const Unfit &unfit) const;
    void FitsAgain(const char *suffix, int zone, const QString &field) const;
    QByteArray SimulatedPresence() const;
    // The per-zone checks (jserialzonechecks.cpp).
    void CheckZoneAlarms(int zone);
    void CheckActivities(int zone);
    void CheckPositioning(int zone);
    void CheckSetupChanges(int target);
    // False, as SendCommand, when the position went out in no command.
    bool SendWithWritePosition(int zone, double position);
    // Configuration and address assignment (jserialconfiguration.cpp): the next sub-step.
    int ConfigureActuators(int step);
    int ReadSerialNumbers(int step);
    void PlanMoves();
    void SetInitStatus(int zone, ActuatorInitStatus status);
    // Firmware download (jserialfirmware.cpp): the next sub-step.
    int DownloadFirmware(int step);
    bool LoadFirmwareImage();

    void startLink();
    void linksUp();
    void linkReleased();
    void readBytes();

    QStringList m_arguments;  // during construction only
    QString m_firmwareFolder;
    QString m_linkSettings = QStringLiteral("127.0.0.1:7");
    QVector<int> m_actualQueryCommands;
    QVector<int> m_statusQueryCommands;
    int m_nbrActuators = 0;
    bool m_pollRequest = false;
    JSerialTcpTransport *m_transport = nullptr;  // owned by m_links
    LinkSupervisor m_links;
    bool m_dropping = false;  // DropLink closes the socket itself
    bool m_asked = false;     // bytes were sent since the last byte came
    QTimer m_pollTimer;
    QTimer m_fastPollTimer;
    JSerialReceiver m_receiver;
    JSerialReplyParser m_parser;
    std::unique_ptr<JSerialLegacyLink> m_legacy;  // systems 15 and 16 only
    // Actuators to move back to the address of their serial number: from, home.
    struct Move
    {
        int from = 0;
        int home = 0;
    };
    QVector<Move> m_moves;
    int m_moveIndex = 0;
    bool m_movedBack = false;  // one round of moves per configuration
    bool m_quietLineWaited = false;
    int m_verifyWaits = 0;
};

} // namespace jvl

#endif // JVL_JSERIALINSTANCE_H
