#ifndef JVL_JSERIALREPLYPARSER_H
#define JVL_JSERIALREPLYPARSER_H

#include <jorvlib/driverarrays.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace jvl {

class JSerialCommon;
struct JSerialReplyHead;

// What the parser asks of its owner: the commands it answers some replies with, the
// zone's alarm check, and the publication of the zone states a time-out reply changed.
class JSerialParserHost
{
public:
    virtual ~JSerialParserHost();
    virtual void IssueCommand(int code, int target) = 0;
    virtual void CheckAlarms(int zone) = 0;
    // The changed elements of ".Act.StatusBits" and ".Act.Status".
    virtual void PublishZoneStates() = 0;
};

// Turns one received frame whose block check passed into the common's values and zone
// states: status and position, presence, rack master status, time-outs, measurements,
// versions, registers and rack settings. Which zone a reply is from (replyActuator) and
// its character (replyCommandChar) are kept for the reply wait.
//
// Each frame's data checks start afresh: a reply that runs no check is valid. A field of
// a wrong length or with stray characters is refused whole ("########## received invalid
// data:"), and stray characters mark the zone as BLOCK CHECK; such a reply ends no wait.
class JSerialReplyParser
{
public:
    JSerialReplyParser(JSerialCommon &common, JSerialParserHost &host);

    // True when the reply's data passed the checks.
    bool ParseReply(const QByteArray &frame);

    // The field (data, ":", two check digits) must be width + 3 characters whose first
    // width are blanks, hexadecimal digits or "_" in that order (blanks, digits, blanks).
    bool CheckReplyData(int zone, const QByteArray &field, int width);
    // The field must be width + 3 characters whose first width lie from 0x40 to 0x4F.
    bool CheckPollingData(const QByteArray &field, int width);

private:
    struct Reply;

    void log(int level, const QString &text) const;
    bool isMasterAddress(int address) const;
    bool checkCode(const Reply &reply, int code);

    void status(const Reply &reply);
    int zoneStatus(int zone, unsigned int bits);
    void positioning(int zone);
    void position(const Reply &reply);
    void presence(const Reply &reply);
    void masterStatus(const Reply &reply);
    void actuatorTimeout(const Reply &reply);
    void count(const Reply &reply);
    void noCase(const Reply &reply);

    void laggingMax(const Reply &reply);
    void encoderMode(const Reply &reply);
    void speed(const Reply &reply, bool master);
    // A zone's analog value: rack systems send 6 digits, stored scaled; single systems
    // three numbers (3, 2 and 2 digits) that must all read, the first two returned.
    bool analogReading(const Reply &reply, int code, double rackScale, JorvDoubleArray &values, qint64 &a,
                       qint64 &b);
    void voltage(const Reply &reply);
    void temperature(const Reply &reply);
    void motorCurrents(const Reply &reply);
    void version(const Reply &reply);
    void configuration(const Reply &reply);
    void registerReply(const Reply &reply);
    void productionCode(const Reply &reply);
    void lvdtPosition(const Reply &reply);
    void ballValve(const Reply &reply);
    void waveRatio(const Reply &reply);
    void heatingUpTime(const Reply &reply, bool master);
    void triggerDelay(const Reply &reply, bool master);
    void supplyFrequency(const Reply &reply);
    void rackMaster(const Reply &reply);

    JSerialCommon &m_common;
    JSerialParserHost &m_host;
};

} // namespace jvl

#endif // JVL_JSERIALREPLYPARSER_H
