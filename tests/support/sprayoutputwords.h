#ifndef JORV_TEST_SPRAYOUTPUTWORDS_H
#define JORV_TEST_SPRAYOUTPUTWORDS_H

// The raw output words peers write to a spray beam reach the EK9000 coupler as the field of
// each takes them: a digital output word a 16-bit pattern (-1 is every output), a PWM word a
// pulse width of 0..32767, an analog output word 0..65535. A write with a word beyond its
// field, a fraction or 1e300 sends nothing of it, gives one line naming the tag, the element
// and the value, and the tag shows the word in force again. An element that is no number at
// all (a text) leaves its word as it is, with one line, and the other words of its window are
// sent. The tests using it link the coupler simulator (jorv3ek9000sim).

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

// The words of the line for an element that is no number (elements::NoNumberLine).
inline QString NoNumberWords()
{
    return QStringLiteral("is no number: its ");
}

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
        for (const WireFieldCase &c : WireFieldCases(image.field)) {
            // A text leaves the word in force, named in a line of its own.
            const bool noNumber = !elements::IsNumber(c.written);
            QTest::newRow((image.label + ": " + c.name).constData())
                << QString::fromLatin1(image.suffix) << image.place.element << image.place.wireWord
                << (noNumber ? NoNumberWords() : QString::fromLatin1(image.line)) << c.written << c.sent << c.onWire;
        }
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

// Where a window of two words of a beam's output image lies: the element of its first word
// in the tag and the words of the coupler's output image of both. A first word the beam
// drives itself (digital word 0: the switched signals and the coupler's watchdog) is not
// preset; its watchdog bit (0x80) is left out of what is compared.
struct OutputWindowPlace
{
    int element;
    int wireWords[2];
    bool firstPreset;
};

// A window written across two words of each image: a text leaves its word as it is, with one
// line, and the other word is sent; a word beyond its field in the same window refuses it
// whole (nothing sent, the refusal's line alone). Where the beam leaves both words to the
// writer, the text also stands after a word, and a word beyond after a word that fits.
inline void AddSprayOutputWindowRows(OutputWindowPlace digital, OutputWindowPlace pwm, OutputWindowPlace analog)
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("element");         // of the window's first word in the tag
    QTest::addColumn<int>("wire0");           // the output image words of the window
    QTest::addColumn<int>("wire1");
    QTest::addColumn<bool>("firstPreset");
    QTest::addColumn<JorvVArray>("written");
    QTest::addColumn<QVector<int>>("sent");   // per word: what reaches the coupler, -1 the word in force
    QTest::addColumn<QString>("line");        // the words of the one line the write gives
    struct Image
    {
        QByteArray label;
        const char *suffix;
        OutputWindowPlace place;
        int fits;
        qint64 beyond;
        const char *refusal;
    };
    const Image images[] = {
        {"digital outputs", ".EtherCat.DigitalOutputs", digital, 0x0F0F, 65536, "digital outputs write refused"},
        {"PWM outputs", ".EtherCat.PWMOutputs", pwm, 3000, 32768, "does not fit"},
        {"analog outputs", ".EtherCat.AnalogOutputs", analog, 3000, 65536, "does not fit"},
    };
    const QVariant text(QStringLiteral("none"));
    for (const Image &i : images) {
        const OutputWindowPlace &w = i.place;
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow((i.label + ": " + name).constData())
                   << QString::fromLatin1(i.suffix) << w.element << w.wireWords[0] << w.wireWords[1] << w.firstPreset;
        };
        row("a text, then a word") << JorvVArray{text, i.fits} << QVector<int>{-1, i.fits} << NoNumberWords();
        row("a text, then a word beyond") << JorvVArray{text, i.beyond} << QVector<int>{-1, -1}
                                          << QString::fromLatin1(i.refusal);
        if (!w.firstPreset)
            continue;
        row("a word, then a text") << JorvVArray{1000, text} << QVector<int>{1000, -1} << NoNumberWords();
        row("a word, then a word beyond") << JorvVArray{1000, i.beyond} << QVector<int>{-1, -1}
                                          << QString::fromLatin1(i.refusal);
    }
}

// One row of that table on a running beam whose tags begin with prefix.
inline void CheckSprayOutputWindow(Ek9000Simulator &sim, const QString &prefix)
{
    QFETCH(QString, suffix);
    QFETCH(int, element);
    QFETCH(int, wire0);
    QFETCH(int, wire1);
    QFETCH(bool, firstPreset);
    QFETCH(JorvVArray, written);
    QFETCH(QVector<int>, sent);
    QFETCH(QString, line);
    const QString tag = prefix + suffix;
    const int wire[2] = {wire0, wire1};
    const int mask[2] = {firstPreset ? 0xFFFF : 0xFF7F, 0xFFFF};

    // Words every field holds, in force on the wire.
    int inForce[2] = {0x1230, 0x1231};
    for (int k = firstPreset ? 0 : 1; k < 2; ++k) {
        ActuatorTestFixture::write(tag, element + k, QVariant(inForce[k]));
        QTRY_COMPARE(int(sim.output(wire[k])), inForce[k]);
    }
    if (!firstPreset)
        inForce[0] = sim.output(wire[0]);

    LogCapture log;
    const int from = sim.requestCount();
    ActuatorTestFixture::write(tag, element, written);
    for (int k = 0; k < 2; ++k) {
        if (sent[k] >= 0)
            QTRY_COMPARE(int(sim.output(wire[k])), sent[k]);
    }
    QTRY_COMPARE(log.matching(line).size(), 1);
    const QString named = log.matching(line).first();
    QVERIFY2(named.contains(QStringLiteral("%1 [").arg(tag)), qPrintable(named));
    // A refused window names its word beyond alone; one that is taken the text it leaves.
    const bool refused = sent.count(-1) == sent.size();
    QCOMPARE(log.matching(NoNumberWords()).size(), refused ? 0 : 1);
    // The tag shows the words in force, the text's word included.
    for (int k = 0; k < 2; ++k) {
        const int shown = sent[k] >= 0 ? sent[k] : inForce[k];
        QTRY_COMPARE(ActuatorTestFixture::value(tag, element + k).toInt() & mask[k], shown & mask[k]);
    }
    // Every write of the image since carries the words in force where nothing was sent.
    QVERIFY(QTest::qWaitFor([&] { return sim.requestCount() >= from + 8; }));
    const auto requests = sim.requests();
    for (size_t r = size_t(from); r < requests.size(); ++r) {
        if (requests[r].function != 16)
            continue;
        for (int k = 0; k < 2; ++k) {
            if (sent[k] < 0)
                QCOMPARE(int(requests[r].words.at(size_t(wire[k]))) & mask[k], inForce[k] & mask[k]);
        }
    }
}

} // namespace test
} // namespace jvl

#endif // JORV_TEST_SPRAYOUTPUTWORDS_H
