#ifndef JORV_TEST_MASKCASES_H
#define JORV_TEST_MASKCASES_H

// The interlock masks every driver test writes as peers write them (int, uint, double, text),
// after a mask of 7, and what the driver must take of them: a signed number of the mask's
// width stands for its bits (-1 is every bit); a value that is no mask of that width takes
// the driver's default, with one line that says so.

#include "actuatortestfixture.h"
#include "logcapture.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVector>
#include <QtTest/QtTest>

namespace jvl {
namespace test {

// The mask written before each case: a case that leaves it shows 7.
constexpr quint32 kMaskBefore = 7;

struct MaskCase
{
    QByteArray name;
    QVariant written;
    quint32 inForce;    // the mask the driver holds and the tag shows afterwards
    bool defaultTaken;  // whether the driver says it took its default
};

// width is 16 or 32. An unsigned int tag refuses a double beyond its range (-1.0) before any
// driver sees it: the mask stays, and the publication says so.
inline QVector<MaskCase> MaskCases(int width, quint32 defaultMask, bool unsignedTag)
{
    const quint32 every = width == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    const quint32 highAndLow = width == 16 ? 0x8001u : 0x80000001u;
    QVector<MaskCase> cases{
        {"int -1, every bit", QVariant(-1), every, false},
        {"int 64", QVariant(64), 64u, false},
        {"uint, high and low bit", QVariant(highAndLow), highAndLow, false},
        {"double 6", QVariant(6.0), 6u, false},
        {"double -1", QVariant(-1.0), unsignedTag ? kMaskBefore : every, false},
        {"text 6", QVariant(QStringLiteral("6")), 6u, false},
        {"text, no number", QVariant(QStringLiteral("none")), defaultMask, true},
        {"beyond the width", QVariant(qint64(every) + 1), defaultMask, true},
    };
    if (width == 16)
        cases.append({"int -32767, 0x8001", QVariant(-32767), 0x8001u, false});
    return cases;
}

// A mask tag by its suffix, and the driver's default for it.
struct MaskTag
{
    QString suffix;
    quint32 defaultMask;
};

// The rows of a mask test over the tags given: columns suffix, written, inForce,
// defaultTaken and defaultMask.
inline void AddMaskRows(const QVector<MaskTag> &tags, int width, bool unsignedTag)
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<uint>("inForce");
    QTest::addColumn<bool>("defaultTaken");
    QTest::addColumn<uint>("defaultMask");
    for (const MaskTag &tag : tags) {
        for (const MaskCase &c : MaskCases(width, tag.defaultMask, unsignedTag)) {
            QTest::newRow((tag.suffix.section(QLatin1Char('.'), -1).toLatin1() + ": " + c.name).constData())
                << tag.suffix << c.written << uint(c.inForce) << c.defaultTaken << uint(tag.defaultMask);
        }
    }
}

// Writes kMaskBefore to the tag, then the case's value; the tag must show inForce, and the
// driver's line that it took its default (containing defaultLine) must come once when
// defaultTaken, else never. Check QTest::currentTestFailed() after it.
inline void CheckMaskWrite(const QString &tag, const QVariant &written, quint32 inForce, bool defaultTaken,
                           const QString &defaultLine)
{
    QVERIFY(!defaultLine.isEmpty());
    ActuatorTestFixture::write(tag, 0, QVariant(kMaskBefore));
    QTRY_COMPARE(ActuatorTestFixture::value(tag).toUInt(), kMaskBefore);
    LogCapture log;
    ActuatorTestFixture::write(tag, 0, written);
    if (inForce == kMaskBefore)
        QTRY_VERIFY(log.contains(QStringLiteral("refused a write")));
    QTRY_COMPARE(ActuatorTestFixture::value(tag).toUInt(), inForce);
    QTRY_COMPARE(log.matching(defaultLine).size(), defaultTaken ? 1 : 0);
}

} // namespace test
} // namespace jvl

#endif // JORV_TEST_MASKCASES_H
