#ifndef JVL_TEST_LEGACYBENCH_H
#define JVL_TEST_LEGACYBENCH_H

// The legacy line protocol on a bench: the common arrays and settings of a Wyland system, and
// a port that keeps what is sent, published and logged. Replies are fed in by the test; with
// echo() every byte sent comes back as the echo service of simulation would return it.

#include "jseriallegacy.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

namespace jvl {
namespace test {

class LegacyBench : public JSerialCommon, public JSerialLegacyPort
{
public:
    // Slope -40.0 and offset -100.0 as the Wyland systems have them; live (no simulation).
    explicit LegacyBench(int zones, int system = 15, bool simulating = false) : legacy(*this, *this, 7)
    {
        actuatorSystem = system;
        simulation = simulating;
        setupPositionSlope = -40.0;
        setupPositionOffset = -100.0;
        SetZoneCount(zones);
        linkConnected = true;
    }

    void feed(const QByteArray &bytes)
    {
        for (char byte : bytes)
            legacy.ReceiveByte(byte);
    }
    // Returns what was sent so far, as the echo service would, until nothing more is sent;
    // at most `rounds` times.
    void echo(int rounds = 50)
    {
        for (int i = 0; i < rounds && m_echoed < sent.size(); ++i) {
            const QByteArray bytes = sent.at(m_echoed++);
            feed(bytes);
        }
    }
    // Reports the feedbacks held as the master would, with their checksum, so that steps may
    // be computed from them; then forgets what was sent. Live, the first confirmed list also
    // becomes the set-points.
    void verifyFeedbacks()
    {
        QByteArray list = "Istpos ";
        quint32 sum = 0;
        for (int z = 0; z < nbrZones; ++z) {
            const int code = JSerialLegacy::PositionCode(positions[z], setupPositionOffset, setupPositionSlope);
            sum += quint32(code);
            list += ':' + QByteArray::number(code, 16).toUpper().rightJustified(4, '0');
        }
        feed(list + "\r\n");
        feed("Checksumme Ist :" + QByteArray::number(sum, 16).toUpper().rightJustified(8, '0') + "\r\n");
        sent.clear();
        m_echoed = 0;
    }
    // The sent texts from the first-th on.
    QByteArrayList sentFrom(int first) const { return sent.mid(first); }
    QVariantList published(const char *suffix) const { return tags.value(QLatin1String(suffix)); }

    bool SendBytes(const QByteArray &bytes) override
    {
        if (!linkUp)
            return false;
        sent.append(bytes);
        return true;
    }
    void Publish(const char *suffix, const JorvIntArray &values) override { keep(suffix, values); }
    void Publish(const char *suffix, const JorvDoubleArray &values) override { keep(suffix, values); }
    void Publish(const char *suffix, const JorvBoolArray &values) override { keep(suffix, values); }
    void PublishValue(const char *suffix, int value) override { tags[QLatin1String(suffix)] = {value}; }
    void PublishAlarmHead(const JorvIntArray &alarms) override { alarmHead = alarms[0]; }
    void StartReceiveTimer(int) override {}
    void StartResponseWait(int ms) override { responseWait = ms; }
    void StopResponseWait() override { responseWait = 0; }
    int VerboseLevel() const override { return verbose; }
    void Log(int level, const QString &text) const override
    {
        if (verbose >= level)
            log.append(text);
    }

    JSerialLegacy legacy;
    QByteArrayList sent;
    QHash<QString, QVariantList> tags;
    int alarmHead = -1;
    int responseWait = 0;
    int verbose = 2;
    bool linkUp = true;
    mutable QStringList log;

protected:
    void ResizeZoneArrays() override { legacy.ResizeZoneArrays(); }
    void ProcessEvent(JSerialEvent event) override { legacy.HandleEvent(event); }
    void EventLog(int level, const QString &text) const override { Log(level, text); }

private:
    template <typename Array>
    void keep(const char *suffix, const Array &values)
    {
        QVariantList list;
        for (const auto &v : values)
            list.append(QVariant(v));
        tags[QLatin1String(suffix)] = list;
    }
    int m_echoed = 0;
};

} // namespace test
} // namespace jvl

#endif // JVL_TEST_LEGACYBENCH_H
