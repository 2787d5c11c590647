// The driver's parts on their own: the terminals' register layout, the link settings, the
// heartbeat and the scaling of the inputs.
#include "festosbxcommon.h"
#include "festosbxlayout.h"

#include <QtTest/QtTest>

using namespace jvl;

namespace {

// The module list and reference configuration a steam box terminal ships with.
JorvIntArray DefaultModules()
{
    JorvIntArray list;
    ResetArray(list, 80, 0);
    const int rows[][4] = {{0, 0, 0, 0}, {1912451, 1, 3, 2}, {560362, 2, 5, 0}, {542217, 4, 2, 1},
                           {533360, 6, 1, 1}, {195752, 5, 2, 0}};
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 4; ++c)
            list[4 * r + c] = rows[r][c];
    }
    return list;
}

JorvIntArray Reference(std::initializer_list<int> types)
{
    JorvIntArray ref;
    ResetArray(ref, 40, 0);
    int r = 0;
    for (int type : types) {
        ref[2 * r] = type;
        ref[2 * r + 1] = 1;
        ++r;
    }
    return ref;
}

QVector<int> Row(const JorvIntArray &actual, int r)
{
    return QVector<int>(actual.begin() + 6 * r, actual.begin() + 6 * r + 6);
}

} // namespace

class tst_FestoSbxParts : public QObject
{
    Q_OBJECT

private slots:
    void defaultBusConfig();
    void busConfigBounded_data();
    void busConfigBounded();
    void imagesThroughTheRegisters();
    void linkSettings_data();
    void linkSettings();
    void heartBeat_data();
    void heartBeat();
    void scaling();
    void zonesOutsideTheImages();
};

void tst_FestoSbxParts::defaultBusConfig()
{
    JorvIntArray actual;
    int in = -1;
    int out = -1;
    festo::ComputeBusConfig(DefaultModules(), Reference({1, 2, 3, 4}), actual, in, out, 512, nullptr);
    QCOMPARE(in, 11);
    QCOMPARE(out, 4);
    QCOMPARE(Row(actual, 0), (QVector<int>{1, 1, 0, 3, 0, 2}));
    QCOMPARE(Row(actual, 1), (QVector<int>{2, 2, 3, 5, -1, 0}));
    QCOMPARE(Row(actual, 2), (QVector<int>{3, 4, 8, 2, 2, 1}));
    QCOMPARE(Row(actual, 3), (QVector<int>{4, 6, 10, 1, 3, 1}));
    QCOMPARE(Row(actual, 4), (QVector<int>{0, 0, 0, 0, 0, 0}));
}

void tst_FestoSbxParts::busConfigBounded_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("inWords");
    QTest::addColumn<int>("expectedIn");

    // Module 5 given 400 input words: the second one would pass the 512-word buffer.
    QTest::newRow("beyond the buffer") << 5 << 400 << 11 + 400;
    QTest::newRow("type not in the list") << 25 << 2 << 11 + 2;
}

void tst_FestoSbxParts::busConfigBounded()
{
    QFETCH(int, type);
    QFETCH(int, inWords);
    JorvIntArray modules = DefaultModules();
    modules[4 * 5 + 2] = inWords;
    JorvIntArray actual;
    int in = 0;
    int out = 0;
    QStringList problems;
    festo::ComputeBusConfig(modules, Reference({1, 2, 3, 4, 5, type}), actual, in, out, 512, &problems);
    QTEST(in, "expectedIn");
    QVERIFY(in <= 512);
    QCOMPARE(problems.size(), 1);
    QVERIFY(problems.first().startsWith(QStringLiteral("bus configuration row 5")));
    QCOMPARE(Row(actual, 5), (QVector<int>{0, 0, 0, 0, 0, 0}));
}

void tst_FestoSbxParts::imagesThroughTheRegisters()
{
    JorvIntArray actual;
    int in = 0;
    int out = 0;
    festo::ComputeBusConfig(DefaultModules(), Reference({1, 2, 3, 4}), actual, in, out, 512, nullptr);

    // Group 1 of two: its converter word and its valve word.
    JorvUIntArray ao{7, 1000};
    JorvUIntArray dout{0, 0x10002};
    uint16_t registers[16];
    festo::PackOutputs(actual, out, festo::ImagePart{&ao, 1, 2}, festo::ImagePart{&dout, 1, 2}, registers);
    QCOMPARE(QVector<int>(registers, registers + 4), (QVector<int>{0, 0, 1000, 2}));

    const uint16_t inputs[11] = {9, 9, 9, 1000, 1001, 1002, 1003, 77, 555, 88, 99};
    JorvUIntArray ai;
    ResetArray(ai, 10, 0u);
    JorvUIntArray di{0, 0};
    festo::UnpackInputs(actual, in, inputs, festo::ImagePart{&ai, 5, 10}, festo::ImagePart{&di, 1, 2});
    // Every word of a module but its last; the valve module's one word gives none.
    QCOMPARE(QVector<unsigned int>(ai.begin(), ai.end()),
             (QVector<unsigned int>{0, 0, 0, 0, 0, 1000, 1001, 1002, 1003, 555}));
    QCOMPARE(di[1], 0u);
}

void tst_FestoSbxParts::linkSettings_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("slave");

    QTest::newRow("address") << "10.0.0.5" << "10.0.0.5" << 502 << 0;
    QTest::newRow("port and slave") << "127.0.0.1:503:7" << "127.0.0.1" << 503 << 7;
    QTest::newRow("bad port") << "127.0.0.1:x:7" << "127.0.0.1" << 502 << 7;
}

void tst_FestoSbxParts::linkSettings()
{
    QFETCH(QString, settings);
    const festo::LinkAddress link = festo::ParseLinkSettings(settings);
    QTEST(link.host, "host");
    QTEST(link.port, "port");
    QTEST(link.slave, "slave");
}

void tst_FestoSbxParts::heartBeat_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    QTest::newRow("first cycle") << -1 << 0;
    QTest::newRow("counting") << 41 << 42;
    QTest::newRow("wraps") << 999999999 << 0;
}

void tst_FestoSbxParts::heartBeat()
{
    QFETCH(int, before);
    QTEST(festo::NextHeartBeat(before), "after");
}

void tst_FestoSbxParts::scaling()
{
    QCOMPARE(festo::ScaleInput(1000, 0.0, 20.0, 0.0, 100.0), 50.0);
    QCOMPARE(festo::ScaleInput(1000, 0.0, 1000.0, 0.0, 2.0), 1.0);
    QCOMPARE(festo::ScaleInput(4000, 0.0, 20.0, 0.0, 100.0), 100.0);
    QCOMPARE(festo::ScaleInput(1001, 0.0, 3.0, 0.0, 1000.0), 333.67);
}

void tst_FestoSbxParts::zonesOutsideTheImages()
{
    // The default counts: 16 zones a group, one valve word and five analog input words.
    FestoSbxCommon c;
    c.nbrZones = 17;
    c.SetNbrZones(17);
    ResetArray(c.addressTable, 3 * 17, 0);
    for (int z = 0; z < 17; ++z) {
        c.addressTable[3 * z] = z / 16;
        c.addressTable[3 * z + 1] = (z % 16) / 4;
        c.addressTable[3 * z + 2] = ((z % 16) % 4) * 2 + 1;
    }
    QVERIFY(c.valveInImage(3));
    QVERIFY(!c.valveInImage(4));   // module 1 of a group with one valve word
    QVERIFY(c.valveInImage(16));
    QCOMPARE(c.zoneInputWord(0), 0);
    QCOMPARE(c.zoneInputWord(4), 4);
    QCOMPARE(c.zoneInputWord(5), -1);  // would read the next group's words
    QCOMPARE(c.zoneInputWord(16), 5);
    c.addressTable[3 * 16 + 2] = 16;   // no bit 16 in a register word
    QVERIFY(!c.valveInImage(16));
}

QTEST_APPLESS_MAIN(tst_FestoSbxParts)
#include "tst_festosbxparts.moc"
