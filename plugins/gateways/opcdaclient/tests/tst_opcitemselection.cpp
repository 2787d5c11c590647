#include <QtTest/QtTest>

#include "opcitemselection.h"

using namespace opcdaclient;

// Item patterns to selected keys: attributes, wildcards, arrays and the instance prefix.
class tst_OpcItemSelection : public QObject
{
    Q_OBJECT

private slots:
    void attributes_data();
    void attributes();
    void arrayBounds_data();
    void arrayBounds();
    void selection_data();
    void selection();
    void itemAttributes_data();
    void itemAttributes();
};

void tst_OpcItemSelection::attributes_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("stripped");
    QTest::newRow("access and size") << "Tank?:RO:50" << "Tank?";
    QTest::newRow("name with colon") << "Plant:Tank?:RO" << "Plant:Tank?";
    QTest::newRow("array") << "BW_Profile.*:ARRAY[001-350]:RO" << "BW_Profile.*";
    QTest::newRow("lower-case array") << "X*:array[1-5]" << "X*";
    QTest::newRow("offset and slope") << "A:+1.5:*2:-3" << "A";
    QTest::newRow("zero is no size") << "A:0" << "A:0";
    QTest::newRow("unknown") << "A:RX" << "A:RX";
    QTest::newRow("plain") << "Tank1.Level" << "Tank1.Level";
}

void tst_OpcItemSelection::attributes()
{
    QFETCH(QString, pattern);
    QFETCH(QString, stripped);
    QCOMPARE(StripItemAttributes(pattern), stripped);
}

void tst_OpcItemSelection::arrayBounds_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::newRow("leading zeros") << "P.*:ARRAY[001-350]" << true << 1 << 350;
    QTest::newRow("spaces") << "P.*:ARRAY[ 2 - 5 ]:RO" << true << 2 << 5;
    QTest::newRow("reversed") << "P.*:ARRAY[5-2]" << false << 0 << 0;
    QTest::newRow("order") << "P.*:ARRAY]1-2[" << false << 0 << 0;
    QTest::newRow("lower case") << "P.*:array[1-2]" << false << 0 << 0;
    QTest::newRow("not a number") << "P.*:ARRAY[a-2]" << false << 0 << 0;
}

void tst_OpcItemSelection::arrayBounds()
{
    QFETCH(QString, pattern);
    QFETCH(bool, ok);
    int lower = 0, upper = 0;
    QCOMPARE(ArrayBounds(pattern, lower, upper), ok);
    if (ok) {
        QTEST(lower, "lower");
        QTEST(upper, "upper");
    }
}

void tst_OpcItemSelection::selection_data()
{
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("matching");
    QTest::addColumn<QStringList>("browsed");
    QTest::addColumn<bool>("browse");
    QTest::addColumn<QStringList>("selected");

    const QStringList tanks = {"Tank7", "Tank10", "Plant:Tank3", "Tank1.Level"};
    QTest::newRow("matching off") << QStringList{"Tank1.Level:RO", "Tank?"} << 2 << false << tanks
                                  << false << QStringList{"Tank1.Level:RO", "Tank?"};
    QTest::newRow("attributes kept") << QStringList{"Tank?:RO:50"} << 1 << true << tanks << true
                                     << QStringList{"Tank7:RO:50"};
    QTest::newRow("colon in name") << QStringList{"Plant:Tank?:RO"} << 1 << true << tanks << true
                                   << QStringList{"Plant:Tank3:RO"};
    QTest::newRow("plain among wildcards") << QStringList{"Tank1.Level", "Tank9.Level", "Tank??"} << 3
                                           << true << tanks << true
                                           << QStringList{"Tank1.Level", "Tank10"};
    QTest::newRow("first key wins") << QStringList{"Tank*:RO", "Tank?:RW"} << 2 << true << tanks << true
                                    << QStringList{"Tank1.Level:RO", "Tank10:RO", "Tank7:RO"};
    QTest::newRow("count beyond values, empty skipped") << QStringList{"", "Tank7"} << 5 << true
                                                        << tanks << false << QStringList{"Tank7"};
    QTest::newRow("instance prefix") << QStringList{".Setup.?"} << 1 << true
                                     << QStringList{"PM1.Setup.A", "PM2.Setup.A"} << true
                                     << QStringList{"PM1.Setup.A"};
    QTest::newRow("lower-case array selects all") << QStringList{"X*:array[1-2]"} << 1 << true
                                                  << QStringList{"X1", "X5"} << true
                                                  << QStringList{"X1:array[1-2]", "X5:array[1-2]"};

    QStringList profile;
    QStringList expected;
    for (int i = 1; i <= 351; ++i) {
        const QString name = QStringLiteral("BW_Profile.%1").arg(i, 3, 10, QLatin1Char('0'));
        profile.append(name);
        if (i <= 350)
            expected.append(name + ":ARRAY[001-350]:RO");
    }
    profile.append("BW_Profile.A");
    QTest::newRow("array bounds") << QStringList{"BW_Profile.*:ARRAY[001-350]:RO"} << 1 << true
                                  << profile << true << expected;
}

void tst_OpcItemSelection::selection()
{
    QFETCH(QStringList, patterns);
    QFETCH(int, count);
    QFETCH(bool, matching);
    QFETCH(QStringList, browsed);
    QFETCH(QStringList, selected);
    bool browse = false;
    const QMap<QString, QRegExp> map = BuildPatternMap(patterns, count, matching, "PM1", &browse);
    QTEST(browse, "browse");
    // Without a browse every key is selected unchanged.
    QCOMPARE(browse ? SelectBrowsedItems(map, browsed) : map.keys(), selected);
}

// What a selected key tells the publisher: name, access, size, array, offset and slope.
void tst_OpcItemSelection::itemAttributes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("access");
    QTest::addColumn<int>("maximumSize");
    QTest::addColumn<QString>("array");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("slope");
    QTest::newRow("none: read and write") << "Tank7" << "Tank7" << 3 << 0 << "" << 0.0 << 1.0;
    QTest::newRow("read only, size") << "Tank7:RO:50" << "Tank7" << 1 << 50 << "" << 0.0 << 1.0;
    QTest::newRow("offset and slope") << "Level:+5.5:*0.1" << "Level" << 3 << 0 << "" << 5.5 << 0.1;
    QTest::newRow("negative offset, never a size") << "Level:-2" << "Level" << 3 << 0 << "" << -2.0 << 1.0;
    QTest::newRow("offset without number") << "Level:+" << "Level" << 3 << 0 << "" << 0.0 << 1.0;
    QTest::newRow("leftmost of a kind counts") << "Tank7:WO:RO:20:30" << "Tank7" << 2 << 20 << "" << 0.0 << 1.0;
    QTest::newRow("forced modes") << "A:rf" << "A" << 5 << 0 << "" << 0.0 << 1.0;
    QTest::newRow("write only forced") << "A:WOF" << "A" << 6 << 0 << "" << 0.0 << 1.0;
    QTest::newRow("array") << "BW_Profile.001:ARRAY[001-350]:RO" << "BW_Profile.001" << 1 << 0
                           << ":ARRAY[001-350]" << 0.0 << 1.0;
    QTest::newRow("colon in the name kept") << "Plant:Tank3:RO" << "Plant:Tank3" << 1 << 0 << "" << 0.0 << 1.0;
}

void tst_OpcItemSelection::itemAttributes()
{
    QFETCH(QString, key);
    const OpcItemAttributes a = ReadItemAttributes(key);
    QTEST(a.itemName, "name");
    QTEST(a.access, "access");
    QTEST(a.maximumSize, "maximumSize");
    QTEST(a.array, "array");
    QTEST(a.offset, "offset");
    QTEST(a.slope, "slope");
}

QTEST_GUILESS_MAIN(tst_OpcItemSelection)
#include "tst_opcitemselection.moc"
