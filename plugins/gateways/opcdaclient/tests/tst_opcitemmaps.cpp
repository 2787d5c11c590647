// The item maps of a connect: which items the patterns select, with their attributes, and
// the two tags that show the names the server listed and the names selected.
#include "opcinstancefixture.h"

#include <opcitemmaps.h>

using opctest::Instance;
using opctest::kSim;
using opctest::textsOf;

namespace {
QStringList profile(int first, int last, const QString &attributes)
{
    QStringList names;
    for (int i = first; i <= last; ++i)
        names << QStringLiteral("BW_Profile.%1").arg(i, 3, 10, QLatin1Char('0')) + attributes;
    return names;
}
} // namespace

class tst_OpcItemMaps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void selects_data();
    void selects();
};

void tst_OpcItemMaps::initTestCase()
{
    opcfake::reset();
    opcfake::addServer(kSim);
    for (const QString &name : QStringList{QStringLiteral("Tank7"), QStringLiteral("Tank1.Level"),
                                           QStringLiteral("Plant:Tank3"), QStringLiteral("BW_Profile.A"),
                                           QStringLiteral("PM1.Setup.A"), QStringLiteral("PM1.Setup.BB")}
                                   + profile(1, 351, QString()))
        opctest::setItem(name, 1.0);
}

void tst_OpcItemMaps::selects_data()
{
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("matching");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<bool>("browsed");

    QTest::newRow("matching off: taken as written")
        << QStringList{QStringLiteral("Tank1.Level:RO"), QStringLiteral("Tank?")} << 2 << false
        << QStringList{QStringLiteral("Tank1.Level:RO"), QStringLiteral("Tank?")} << false;
    QTest::newRow("no wildcard: not browsed")
        << QStringList{QStringLiteral("Tank1.Level:RO")} << 1 << true << QStringList{QStringLiteral("Tank1.Level:RO")}
        << false;
    QTest::newRow("attributes stripped from the right")
        << QStringList{QStringLiteral("Tank?:RO:50")} << 1 << true << QStringList{QStringLiteral("Tank7:RO:50")}
        << true;
    QTest::newRow("a colon in the name stays")
        << QStringList{QStringLiteral("Plant:Tank?:RO")} << 1 << true << QStringList{QStringLiteral("Plant:Tank3:RO")}
        << true;
    QTest::newRow("array within its bounds")
        << QStringList{QStringLiteral("BW_Profile.*:ARRAY[001-350]:RO")} << 1 << true
        << profile(1, 350, QStringLiteral(":ARRAY[001-350]:RO")) << true;
    QTest::newRow("lower-case array is no array here")
        << QStringList{QStringLiteral("BW_Profile.00?:array[1-5]")} << 1 << true
        << profile(1, 9, QStringLiteral(":array[1-5]")) << true;
    QTest::newRow("first key in order wins")
        << QStringList{QStringLiteral("Tank?:RW"), QStringLiteral("Tank*:RO")} << 2 << true
        << QStringList{QStringLiteral("Tank1.Level:RO"), QStringLiteral("Tank7:RO")} << true;
    QTest::newRow("plain name beside a wildcard: only if listed")
        << QStringList{QStringLiteral("Tank?"), QStringLiteral("Missing.Item"), QStringLiteral("Tank1.Level")} << 3
        << true << QStringList{QStringLiteral("Tank1.Level"), QStringLiteral("Tank7")} << true;
    QTest::newRow("count beyond the patterns, empty ones skipped")
        << QStringList{QString(), QStringLiteral("Tank?")} << 10 << true << QStringList{QStringLiteral("Tank7")}
        << true;
    QTest::newRow("count below the patterns")
        << QStringList{QStringLiteral("Tank?"), QStringLiteral("Plant:*")} << 1 << true
        << QStringList{QStringLiteral("Tank7")} << true;
    QTest::newRow("leading dot under the instance")
        << QStringList{QStringLiteral(".Setup.?")} << 1 << true << QStringList{QStringLiteral("PM1.Setup.A")} << true;
    QTest::newRow("nothing matches") << QStringList{QStringLiteral("Boiler*")} << 1 << true << QStringList() << true;
}

void tst_OpcItemMaps::selects()
{
    QFETCH(QStringList, patterns);
    QFETCH(int, count);
    QFETCH(bool, matching);
    QFETCH(QStringList, selected);
    QFETCH(bool, browsed);

    Instance instance;
    instance.connect(QString(), kSim, 1);
    JorvVArray values;
    for (const QString &p : patterns)
        values << p;
    std::unique_ptr<jvl::BridgePublication> patternTag(opcdaclient::CreateOpcTag(
        nullptr, instance.database.get(), opctest::kInstance, ".OpcItemPatterns", false, QStringLiteral("patterns"),
        values));
    {
        opcdaclient::VOpcItemMaps maps(nullptr, instance.database.get(), instance.server.get(), count, matching,
                                       patternTag.get());
        QCOMPARE(maps.SelectedItems().keys(), selected);
        QCOMPARE(textsOf(".OpcItemsSelected"), selected);
        QCOMPARE(opctest::published(".OpcItemsSelected"), !selected.isEmpty());
        QCOMPARE(opctest::published(".OpcItemsBrowsed"), browsed);
        if (browsed)
            QCOMPARE(textsOf(".OpcItemsBrowsed"), opcfake::browse(kSim));
    }
    QVERIFY(!opctest::published(".OpcItemsSelected"));
    QVERIFY(!opctest::published(".OpcItemsBrowsed"));
}

QTEST_GUILESS_MAIN(tst_OpcItemMaps)
#include "tst_opcitemmaps.moc"
