#ifndef JORV_TEST_WIREFIELDCASES_H
#define JORV_TEST_WIREFIELDCASES_H

// The values every test of a path to a wire writes into a field of a frame or register, and
// what must reach the device: the largest value that fits (and the least) goes out exactly;
// one beyond it, one below the least (-1 where the field is unsigned), a fraction where the
// field is whole, 1e300 and a text that is no number send nothing, give one line and leave
// the tag at the value in force. A pattern field takes a signed number of its width as its
// bits, so there -1 is every bit.

#include <jorvlib/elementconversions.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVector>
#include <QtTest/QtTest>

namespace jvl {
namespace test {

// The words of the line a refused write gives (handlersteps.h, LogUnfitElement).
inline QString UnfitLine()
{
    return QStringLiteral("does not fit");
}

struct WireFieldCase
{
    QByteArray name;
    QVariant written;
    bool sent;       // whether the write reaches the wire
    qint64 onWire;   // what the field holds then
};

inline QVector<WireFieldCase> WireFieldCases(const elements::WireField &field)
{
    const qint64 highest = field.highest;
    const qint64 lowest = field.lowest;
    const qint64 mask = field.patternWidth > 0 ? (qint64(1) << field.patternWidth) - 1 : -1;
    QVector<WireFieldCase> cases{
        {"largest that fits", QVariant(highest), true, highest},
        {"least that fits", QVariant(lowest), true, field.patternWidth > 0 ? (lowest & mask) : lowest},
        {"one beyond", QVariant(highest + 1), false, 0},
        {"one below the least", QVariant(lowest - 1), false, 0},
        {"a fraction", QVariant(double(highest) - 0.5), false, 0},
        {"1e300", QVariant(1e300), false, 0},
        {"text, no number", QVariant(QStringLiteral("none")), false, 0},
    };
    if (field.patternWidth > 0)
        cases.append({"-1, every bit", QVariant(-1), true, mask});
    else if (lowest == 0)
        cases[3].name = "-1, unsigned field";
    return cases;
}

// The rows of a test over one field: columns written, sent and onWire, each row named
// "<label>: <case>".
inline void AddWireFieldRows(const QByteArray &label, const elements::WireField &field)
{
    for (const WireFieldCase &c : WireFieldCases(field))
        QTest::newRow((label + ": " + c.name).constData()) << c.written << c.sent << c.onWire;
}

inline void AddWireFieldColumns()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<qint64>("onWire");
}

} // namespace test
} // namespace jvl

#endif // JORV_TEST_WIREFIELDCASES_H
