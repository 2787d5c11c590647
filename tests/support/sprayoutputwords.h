#ifndef JORV_TEST_SPRAYOUTPUTWORDS_H
#define JORV_TEST_SPRAYOUTPUTWORDS_H

// The raw output words peers write to a spray beam reach the EK9000 coupler as the field of
// each takes them: a digital output word a 16-bit pattern (-1 is every output), a PWM word a
// pulse width of 0..32767, an analog output word 0..65535. A write with a word beyond its
// field, a fraction, 1e300 or a text that is no number sends nothing of it, gives one line
// naming the tag, the element and the value, and the tag shows the word in force again.
// The tests using it link the coupler simulator (jorv3ek9000sim).

#include <ek9000simulator.h>

#include <jorvtestsupport/actuatortestfixture.h>
#include <jorvtestsupport/logcapture.h>
#include <jorvtestsupport/wirefieldcases.h>

#include <QtTest/QtTest>

namespace jvl {
namespace test {

// Where a beam's output image puts a word peers write: the element of its tag, the word of
// the coupler's output image.
struct OutputWordPlace
{
    int element;
    int wireWord;
};

// The table's columns, and every case of each image's field as a row.
inline void AddSprayOutputWordRows(OutputWordPlace digital, OutputWordPlace pwm, OutputWordPlace analog)
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("element");   // of the tag
    QTest::addColumn<int>("wireWord");  // of the output image
    QTest::addColumn<QString>("line");  // the words of the refusal line
    AddWireFieldColumns();
    struct Image
    {
        QByteArray label;
        const char *suffix;
        OutputWordPlace place;
        elements::WireField field;
        const char *line;
    };
    const Image images[] = {
        {"digital output word", ".EtherCat.DigitalOutputs", digital, elements::WireField::Pattern(16),
         "digital outputs write refused"},
        {"PWM word", ".EtherCat.PWMOutputs", pwm, elements::WireField::Numbers(0, 32767), "does not fit"},
        {"analog output word", ".EtherCat.AnalogOutputs", analog, elements::WireField::Unsigned(16), "does not fit"},
    };
    for (const Image &image : images) {
        for (const WireFieldCase &c : WireFieldCases(image.field))
            QTest::newRow((image.label + ": " + c.name).constData())
                << QString::fromLatin1(image.suffix) << image.place.element << image.place.wireWord
                << QString::fromLatin1(image.line) << c.written << c.sent << c.onWire;
    }
}

// One row of that table on a running beam whose tags begin with prefix ("WF.WaterSpray").
inline void CheckSprayOutputWord(Ek9000Simulator &sim, const QString &prefix)
{
    QFETCH(QString, suffix);
    QFETCH(int, element);
    QFETCH(int, wireWord);
    QFETCH(QString, line);
    QFETCH(QVariant, written);
    QFETCH(bool, sent);
    QFETCH(qint64, onWire);
    const QString tag = prefix + suffix;

    // A word every field holds, in force on the wire.
    const int inForce = 0x1234;
    ActuatorTestFixture::write(tag, element, QVariant(inForce));
    QTRY_COMPARE(int(sim.output(wireWord)), inForce);

    LogCapture log;
    const int from = sim.requestCount();
    ActuatorTestFixture::write(tag, element, written);
    if (sent) {
        QTRY_COMPARE(qint64(sim.output(wireWord)), onWire);
        QCOMPARE(ActuatorTestFixture::value(tag, element).toLongLong() & 0xFFFF, onWire);
        QCOMPARE(log.matching(line).size(), 0);
        return;
    }
    QTRY_COMPARE(log.matching(line).size(), 1);
    const QString refusal = log.matching(line).first();
    QVERIFY2(refusal.contains(QStringLiteral("%1 [%2]").arg(tag).arg(element)), qPrintable(refusal));
    QVERIFY2(refusal.contains(QStringLiteral("<%1>").arg(written.toString())), qPrintable(refusal));
    QTRY_COMPARE(ActuatorTestFixture::value(tag, element).toLongLong(), qint64(inForce));
    // Writes of the image after the refused one carry the word in force.
    QVERIFY(QTest::qWaitFor([&] { return sim.requestCount() >= from + 8; }));
    const auto requests = sim.requests();
    for (size_t k = size_t(from); k < requests.size(); ++k) {
        if (requests[k].function == 16)
            QCOMPARE(int(requests[k].words.at(size_t(wireWord))), inForce);
    }
}

} // namespace test
} // namespace jvl

#endif // JORV_TEST_SPRAYOUTPUTWORDS_H
