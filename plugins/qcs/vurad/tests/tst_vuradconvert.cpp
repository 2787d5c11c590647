// The ODX conversions: profile mapping, status maps, element conversions and the control
// handshake transitions.

#include "vuradconvert.h"

#include <jorv3odx.h>

#include <QtTest>
#include <cstring>
#include <limits>

using vurad::VuRadConvert;

namespace {

// Copies the values' raw memory, so multi-byte elements sit in the host's own byte order, as the
// conversions read them. Two floats give 8 bytes. The element type has to be named at the call,
// since it alone fixes the element size: bytes<int>({7, 0}) is 8 bytes, bytes<quint16>({7, 0}) is
// 4.
template <typename T>
QByteArray bytes(std::initializer_list<T> values)
{
    QByteArray b(int(values.size() * sizeof(T)), '\0');
    std::memcpy(b.data(), values.begin(), b.size());
    return b;
}

// The reverse of bytes(). The integer division drops a trailing part of an element, so 10 bytes
// read as int give two values. The copy goes through memcpy because a QByteArray's data need not
// be viewed as T in place.
template <typename T>
QVector<T> values(const QByteArray& b)
{
    QVector<T> v(b.size() / int(sizeof(T)));
    std::memcpy(v.data(), b.constData(), v.size() * sizeof(T));
    return v;
}

// One converter with the surroundings it reports to. The converter keeps the address of flags, and
// its log callback captures this, so a Run must not be copied or moved: the copy would still
// report into the first object. What the converter remembers, such as earlier refusals, lasts as
// long as the Run, which is why tests of repeated calls use a single one.
struct Run {
    VuRadConvert convert;
    unsigned short flags = 0;
    QStringList logged;
    Run()
    {
        convert.flags = &flags;
        convert.log = [this](const QString& text, int) { logged << text; };
    }
    // Looks the keyword up by name and hands its table position to Convert with both lengths in
    // bytes. The destination's size is part of the input: it tells the conversion how many
    // elements it may write, so callers size the array before the call. A misspelt name would
    // reach Convert as -1.
    int operator()(const char* name, QByteArray& destination, const QByteArray& source)
    {
        return convert.Convert(VuRadConvert::Find(QLatin1String(name)), destination.data(), source.constData(),
                               destination.size(), source.size());
    }
};

} // namespace

// After two checks of the keyword table, the tests push source bytes through a fresh Run and check
// the return value, the destination bytes, and the logged lines or flags. A return of 1 means
// converted, 0 means refused or nothing to do. Destinations that must stay as they were are filled
// with a pattern first, so that a stray write shows up.
class TestVuRadConvert : public QObject {
    Q_OBJECT
private slots:
    void tableHasTheKeywordsInOrder()
    {
        // Positions are checked at both ends and in between, so a keyword inserted, removed or
        // moved in the table shifts at least one of them.
        QCOMPARE(VuRadConvert::Find(QStringLiteral("none")), 0);
        QCOMPARE(VuRadConvert::Find(QStringLiteral("map_float_array")), 7);
        QCOMPARE(VuRadConvert::Find(QStringLiteral("jorv_maintenance")), 22);
        QCOMPARE(VuRadConvert::Find(QStringLiteral("float_check")), 25);
        // The look-up is case-sensitive, and a keyword that is not in the table gives -1, which
        // cannot be confused with position 0, the valid "none".
        QCOMPARE(VuRadConvert::Find(QStringLiteral("Float_check")), -1);
    }

    void namedPositionsAreTheTable()
    {
        // The enumerators are used as table positions elsewhere, so each named one must equal the
        // position its keyword is found at. Reordering either the enum or the table alone breaks
        // this.
        QCOMPARE(VuRadConvert::Find(QStringLiteral("float_to_int")), int(VuRadConvert::FloatToInt));
        QCOMPARE(VuRadConvert::Find(QStringLiteral("int_to_ordinal")), int(VuRadConvert::IntToOrdinal));
        QCOMPARE(VuRadConvert::Find(QStringLiteral("float_to_ordinal")), int(VuRadConvert::FloatToOrdinal));
        QCOMPARE(VuRadConvert::Find(QStringLiteral("convert_minis")), int(VuRadConvert::ConvertMinis));
        QCOMPARE(VuRadConvert::Find(QStringLiteral("expand_target")), int(VuRadConvert::ExpandTarget));
        QCOMPARE(VuRadConvert::Find(QStringLiteral("mx_switch_control")), int(VuRadConvert::MxSwitch));
        QCOMPARE(VuRadConvert::Find(QStringLiteral("mx_control_status")), int(VuRadConvert::MxStatus));
        QCOMPARE(VuRadConvert::Find(QStringLiteral("jorv_switch_control")), int(VuRadConvert::JorvSwitch));
        QCOMPARE(VuRadConvert::Find(QStringLiteral("post_increment")), int(VuRadConvert::PostIncrement));
        QCOMPARE(VuRadConvert::Find(QStringLiteral("mx_flushing_request")), int(VuRadConvert::FlushRequest));
        QCOMPARE(VuRadConvert::Find(QStringLiteral("jorv_flushing_ready")), int(VuRadConvert::FlushReady));
        QCOMPARE(VuRadConvert::Find(QStringLiteral("jorv_maintenance")), int(VuRadConvert::Maintenance));
        QCOMPARE(VuRadConvert::Find(QStringLiteral("double_to_float")), int(VuRadConvert::DoubleToFloat));
    }

    void mapsFloatArrays_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVector<float>>("source");
        QTest::addColumn<QVector<float>>("expected");
        // Four elements onto two: each output averages the source elements it covers, (1 + 2) / 2
        // = 1.5 and (3 + 4) / 2 = 3.5. The "up" row goes the other way and repeats each source
        // element twice.
        QTest::newRow("down") << "map_float_array" << QVector<float>{1, 2, 3, 4} << QVector<float>{1.5f, 3.5f};
        QTest::newRow("up") << "map_float_array" << QVector<float>{1, 2, 3, 4}
                            << QVector<float>{1, 1, 2, 2, 3, 3, 4, 4};
        QTest::newRow("same") << "map_float_array" << QVector<float>{1, 2, 3} << QVector<float>{1, 2, 3};
        // A plain average of 1 and 0.05 would be 0.525, but with the clamp the low element forces
        // its whole output to 0. The pair 3 and 4 is unaffected and still gives 3.5.
        QTest::newRow("clamp") << "map_float_array_clamp" << QVector<float>{1, 0.05f, 3, 4}
                               << QVector<float>{0, 3.5f};
        // The trailing zeros are left out before mapping, so two elements go onto two and stay 1
        // and 2. The plain mapping would give 1.5 and 0.
        QTest::newRow("notail") << "map_float_array_notail" << QVector<float>{1, 2, 0, 0}
                                << QVector<float>{1, 2};
        // Each output covers one and a half source elements. A flat profile must stay flat, which
        // holds only if the partial weights are divided by their sum.
        QTest::newRow("three onto two") << "map_float_array" << QVector<float>{3, 3, 3} << QVector<float>{3, 3};
    }
    void mapsFloatArrays()
    {
        QFETCH(QString, name);
        QFETCH(QVector<float>, source);
        QFETCH(QVector<float>, expected);
        Run run;
        QByteArray src(reinterpret_cast<const char*>(source.constData()), source.size() * 4);
        QByteArray dst(expected.size() * 4, '\0');
        QCOMPARE(run(name.toLatin1().constData(), dst, src), 1);
        const QVector<float> got = values<float>(dst);
        // Averages are computed in floating point, so the values are compared within a tolerance
        // and not bit by bit.
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(qAbs(got[i] - expected[i]) < 1e-5f, qPrintable(QStringLiteral("%1: %2").arg(i).arg(got[i])));
    }

    void refusesEmptyProfiles()
    {
        Run run;
        QByteArray dst(8, '\x7f');
        // Two bytes are less than one float, so the source counts as zero elements. The call must
        // return 0, log its line and leave the 0x7f pattern in the destination.
        QCOMPARE(run("map_float_array", dst, QByteArray(2, '\0')), 0);
        QCOMPARE(dst, QByteArray(8, '\x7f'));
        QCOMPARE(run.logged, QStringList{QStringLiteral("odxMapFloatArray() called with 0-length vector")});
    }

    void mapsStatuses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVector<int>>("source");
        QTest::addColumn<QVector<int>>("expected");
        QTest::addColumn<int>("faults");
        // The source 6 has the bits of both 4 and 2 and maps to 0 as 4 does, so 4 takes
        // precedence. The faults column is the number of lines the call is expected to log.
        QTest::newRow("mx to jorv") << "mx_stat_to_jorv_stat" << QVector<int>{4, 2, 0, 6} << QVector<int>{0, 1, 3, 0} << 0;
        // 5 has no counterpart: it becomes 0 and logs one line, but the call still returns 1 and
        // the other elements are converted. An unknown status is reported, not refused.
        QTest::newRow("jorv to mx") << "jorv_stat_to_mx_stat" << QVector<int>{0, 1, 2, 3, 5}
                                    << QVector<int>{7, 3, 1, 1, 0} << 1;
    }
    void mapsStatuses()
    {
        QFETCH(QString, name);
        QFETCH(QVector<int>, source);
        QFETCH(QVector<int>, expected);
        QFETCH(int, faults);
        Run run;
        QByteArray src(reinterpret_cast<const char*>(source.constData()), source.size() * 4);
        QByteArray dst(src.size(), '\0');
        QCOMPARE(run(name.toLatin1().constData(), dst, src), 1);
        QCOMPARE(values<int>(dst), expected);
        QCOMPARE(run.logged.size(), faults);
    }

    void convertsElements()
    {
        Run run;
        QByteArray dst(8, '\0');
        // Four floats are read in pairs into two: 2 and 4 average to 3. The second pair would
        // average to 2.25, but its low 0.5 turns the result into 0.
        QCOMPARE(run("convert_minis", dst, bytes<float>({2, 4, 0.5f, 4})), 1);
        QCOMPARE(values<float>(dst), (QVector<float>{3, 0}));
        QByteArray bits(4, '\0');
        // Inverting works both ways, 0x0001 to 0x8001 and back, whereas the masking below only
        // clears the bit: 0x8001 becomes 0x0001 and 0xffff becomes 0x7fff.
        QCOMPARE(run("invert_high_bit", bits, bytes<quint16>({0x0001, 0x8001})), 1);
        QCOMPARE(values<quint16>(bits), (QVector<quint16>{0x8001, 0x0001}));
        QCOMPARE(run("mask_off_high_bit", bits, bytes<quint16>({0xffff, 0x8001})), 1);
        QCOMPARE(values<quint16>(bits), (QVector<quint16>{0x7fff, 0x0001}));
        QByteArray ints(8, '\0');
        // The fraction is cut toward zero, so -2.7 gives -2 and not the -3 that rounding down or
        // to nearest would give.
        QCOMPARE(run("float_to_int", ints, bytes<float>({-2.7f, 3.9f})), 1);
        QCOMPARE(values<int>(ints), (QVector<int>{-2, 3}));
        QByteArray one(1, '\0');
        // The destination holds one ordinal: only one element moves.
        QCOMPARE(run("int_to_ordinal", one, bytes<int>({0xF4, 7})), 1);
        QCOMPARE(one.at(0), char(0xF4));
    }

    void narrowingRefusesWhatDoesNotFit_data()
    {
        // source: two elements of the conversion's source type, as bytes; expected: the
        // destination bytes, empty when the conversion refuses (nothing converted).
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("expected");
        const float fmax = std::numeric_limits<float>::max();
        // The length is passed explicitly because the expected bytes contain a zero, at which a
        // plain string literal would end.
        QTest::newRow("int_to_ordinal 255") << "int_to_ordinal" << bytes<int>({255, 0}) << QByteArray("\xff\0", 2);
        QTest::newRow("int_to_ordinal 300") << "int_to_ordinal" << bytes<int>({300, 0}) << QByteArray();
        // The element that does not fit comes second. The 7 before it must not be written either,
        // so the range of the whole source has to be settled before the destination is touched.
        QTest::newRow("int_to_ordinal -1") << "int_to_ordinal" << bytes<int>({7, -1}) << QByteArray();
        // The limit applies to the truncated value: 255.9 becomes 255 and fits, while 256 in the
        // next row does not.
        QTest::newRow("float_to_ordinal 255.9") << "float_to_ordinal" << bytes<float>({255.9f, 0.5f})
                                                << QByteArray("\xff\0", 2);
        QTest::newRow("float_to_ordinal 256") << "float_to_ordinal" << bytes<float>({256.0f, 0}) << QByteArray();
        QTest::newRow("float_to_ordinal -1") << "float_to_ordinal" << bytes<float>({-1.0f, 0}) << QByteArray();
        QTest::newRow("float_to_ordinal NaN") << "float_to_ordinal" << bytes<float>({float(qQNaN()), 0}) << QByteArray();
        // 2147483520 is 2^31 - 128, the largest float below 2^31, as floats of that size are 128
        // apart. -2^31 is itself a valid int, so the lower bound is inclusive and the upper one is
        // not.
        QTest::newRow("float_to_int largest") << "float_to_int" << bytes<float>({2147483520.0f, -2147483648.0f})
                                              << bytes<int>({2147483520, int(0x80000000)});
        QTest::newRow("float_to_int 2^31") << "float_to_int" << bytes<float>({2147483648.0f, 0}) << QByteArray();
        QTest::newRow("float_to_int infinity") << "float_to_int" << bytes<float>({0, float(-qInf())}) << QByteArray();
        QTest::newRow("double_to_float largest") << "double_to_float" << bytes<double>({double(fmax), 1.5})
                                                 << bytes<float>({fmax, 1.5f});
        QTest::newRow("double_to_float 1e300") << "double_to_float" << bytes<double>({1e300, 0}) << QByteArray();
        QTest::newRow("double_to_float NaN") << "double_to_float" << bytes<double>({0, qQNaN()}) << QByteArray();
    }
    // An element beyond the destination type is never cut, wrapped or cast out of range:
    // the conversion refuses, with its line, and leaves the destination as it was.
    void narrowingRefusesWhatDoesNotFit()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, expected);
        Run run;
        // Both arrays hold two elements: the ordinal conversions write one byte per element, the
        // others here four, as int or float.
        const int size = name.endsWith(QLatin1String("ordinal")) ? 2 : 8;
        QByteArray dst(size, '\x5a');
        QCOMPARE(run(name.toLatin1().constData(), dst, source), expected.isEmpty() ? 0 : 1);
        QCOMPARE(dst, expected.isEmpty() ? QByteArray(size, '\x5a') : expected);
        QCOMPARE(run.logged.size(), expected.isEmpty() ? 1 : 0);
    }

    // A QCS value that does not fit the item's element refuses every read cycle; its line comes
    // once (then the 10th, 100th... with the count), and again after a value that fits.
    void repeatedRefusalIsThinned()
    {
        Run run;
        QByteArray dst(2, '\x5a');
        QByteArray other(2, '\x5a');
        for (int cycle = 0; cycle < 5; ++cycle)
            QCOMPARE(run("int_to_ordinal", dst, bytes<int>({300, 0})), 0);
        // Five refusals in a row leave one line, that of the first.
        QCOMPARE(run.logged.size(), 1);
        // Another item's refusal has its own line.
        QCOMPARE(run("int_to_ordinal", other, bytes<int>({300, 0})), 0);
        QCOMPARE(run.logged.size(), 2);
        // These five bring dst to its tenth refusal, which logs the third line. The count in it is
        // 10 and not 11, since the refusal for the other buffer is counted apart.
        for (int cycle = 5; cycle < 10; ++cycle)
            QCOMPARE(run("int_to_ordinal", dst, bytes<int>({300, 0})), 0);
        QCOMPARE(run.logged.size(), 3);
        QVERIFY(run.logged.last().endsWith(QLatin1String(" (10 so far)")));
        // A value that fits ends the series. The next refusal counts as a first one again: it is
        // logged at once and carries no count.
        QCOMPARE(run("int_to_ordinal", dst, bytes<int>({7, 0})), 1);
        QCOMPARE(run("int_to_ordinal", dst, bytes<int>({300, 0})), 0);
        QCOMPARE(run.logged.size(), 4);
        QVERIFY(!run.logged.last().contains(QLatin1String("so far")));
    }

    void expandsTargets()
    {
        Run run;
        QByteArray dst(100 * 4, '\0');
        QVector<int> zones;
        for (int i = 0; i < 10; ++i)
            zones << i + 1;
        // Ten zone values spread over 100 elements, ten copies each, so element 37 holds 37 / 10 +
        // 1 = 4.
        QCOMPARE(run("expand_target", dst, QByteArray(reinterpret_cast<const char*>(zones.constData()), 40)), 1);
        const QVector<int> got = values<int>(dst);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(got[i], i / 10 + 1);
        // With a zone count of 0 the values cannot be spread, and the call must return 0.
        run.convert.zones = 0;
        QCOMPARE(run("expand_target", dst, QByteArray(40, '\0')), 0);
    }

    void switchesControl_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("flagsBefore");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("destinationLength");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("flagsAfter");
        QTest::addColumn<int>("written");
        // The rows follow two bits of the flags. Each transition sets 0x4 and either sets or
        // clears 0x2: here 0 becomes 0x6, in the next row 0x2 becomes 0x4. A written value of -1
        // means the destination must not be touched.
        QTest::newRow("mx to jorv") << "mx_switch_control" << 0 << QByteArray(1, '\0') << 2 << 1 << 0x6 << 0;
        QTest::newRow("mx to mx") << "mx_switch_control" << 0x2 << QByteArray(1, '\1') << 2 << 1 << 0x4 << 1;
        QTest::newRow("mx nothing") << "mx_switch_control" << 0x2 << QByteArray(1, '\0') << 2 << 0 << 0x2 << -1;
        // The same request as in the first row, but 0x4 is already set. Until that bit is cleared
        // no further switch is made, so the call returns 0 and the flags stay.
        QTest::newRow("mx restart pending") << "mx_switch_control" << 0x4 << QByteArray(1, '\0') << 2 << 0 << 0x4 << -1;
        QTest::newRow("mx bad size") << "mx_switch_control" << 0 << QByteArray(3, '\0') << 2 << 0 << 0 << -1;
        // The reverse reading of the source: for jorv_switch_control a 0 matters while 0x2 is set,
        // and a 1 while it is clear. The value 3 in the last row causes no transition.
        QTest::newRow("jorv to jorv") << "jorv_switch_control" << 0x2 << QByteArray(2, '\0') << 2 << 1 << 0x4 << 2;
        QTest::newRow("jorv to mx") << "jorv_switch_control" << 0 << QByteArray("\1\0", 2) << 1 << 1 << 0x6 << 1;
        QTest::newRow("jorv nothing") << "jorv_switch_control" << 0 << QByteArray(2, '\0') << 2 << 0 << 0 << -1;
        QTest::newRow("jorv console") << "jorv_switch_control" << 0 << QByteArray("\3\0", 2) << 2 << 0 << 0 << -1;
    }
    void switchesControl()
    {
        QFETCH(QString, name);
        QFETCH(int, flagsBefore);
        QFETCH(QByteArray, source);
        QFETCH(int, destinationLength);
        QFETCH(int, result);
        QFETCH(int, flagsAfter);
        QFETCH(int, written);
        Run run;
        run.flags = flagsBefore;
        // Filled with 0xff because 0 is one of the values a switch writes: a zeroed array could
        // not tell a written 0 from no write.
        QByteArray dst(destinationLength, '\xff');
        QCOMPARE(run(name.toLatin1().constData(), dst, source), result);
        QCOMPARE(int(run.flags), flagsAfter);
        if (written < 0) {
            QCOMPARE(dst, QByteArray(destinationLength, '\xff'));
        } else {
            int v = 0;
            std::memcpy(&v, dst.constData(), std::min(4, dst.size()));
            if (destinationLength == 1)
                v &= 0xff;
            else
                v &= 0xffff;
            QCOMPARE(v, written);
        }
    }

    void reportsControlStatusOnce()
    {
        Run run;
        QByteArray dst(2, '\0');
        QCOMPARE(run("mx_control_status", dst, QByteArray("\1\0", 2)), 1);
        // The same status again is still converted and returns 1, but adds no second line. The log
        // follows changes, not calls.
        QCOMPARE(run("mx_control_status", dst, QByteArray("\1\0", 2)), 1);
        QCOMPARE(run.logged, QStringList{QStringLiteral("Control status triggered by Mx to Mx")});
    }

    void maintenanceBlocksQcsSwitchAndLeavingRestarts()
    {
        Run run;
        unsigned char maintenance = 1;
        run.convert.maintenance = &maintenance;
        QByteArray dst(2, '\0');
        // With flags 0 and a source of 0 this call would switch control and return 1, as in the
        // first row of switchesControl_data. The maintenance byte, read through its pointer, holds
        // it back.
        QCOMPARE(run("mx_switch_control", dst, QByteArray(1, '\0')), 0);
        QByteArray one(1, '\x5');
        QCOMPARE(run("jorv_maintenance", one, QByteArray(1, '\0')), 1);
        // Exactly 0x4: leaving maintenance asks for a restart, and the blocked switch before it
        // has not set 0x2.
        QCOMPARE(int(run.flags), 0x4);
        QCOMPARE(one.at(0), '\0');
    }
};

QTEST_GUILESS_MAIN(TestVuRadConvert)
#include "tst_vuradconvert.moc"
