// Bridge publications: which tag a record makes them follow, the window they take over,
// what they write back, and that nothing echoes.
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/subscription.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/jorvdbthread3.h>

#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtTest/QtTest>

#include <memory>

using jvl::BridgePublication;
using jvl::Publication;
using jvl::vtype3::DBS_Exchange;
using jvl::vtype3::JorvDBThread3;

namespace {

// Ascending doubles from first on: numbers(100, 3) is 100, 101, 102. Each value tells which
// element it came from, which makes a shifted window visible.
JorvVArray numbers(int first, int count)
{
    JorvVArray a;
    for (int i = 0; i < count; ++i)
        a.append(double(first + i));
    return a;
}

// Reads the whole tag: the comparisons below rely on index 0 with count 0 answering all its
// values, whatever its length.
QVector<double> doublesOf(Publication *p)
{
    JorvVArray values;
    p->RequestData(values, 0, 0);
    QVector<double> out;
    for (const QVariant &v : values)
        out << v.toDouble();
    return out;
}

// Gives a braced list the exact column type. The parentheses also keep its commas from splitting
// the arguments of QCOMPARE.
QVector<double> seq(std::initializer_list<double> xs)
{
    return QVector<double>(xs);
}

// One instance database whose bridge record follows a given tag.
class Instance
{
public:
    // Prepares the file in three steps: a first JorvDBThread3 creates the tables, a plain
    // connection inserts the record, and a second JorvDBThread3 opens the file with the record in
    // it. The insert needs the table from the first step, and the bridge needs the record before
    // it is constructed.
    Instance(const QString &dir, const QString &prefix, const QString &subscriber, int subIndex,
             int subCount)
        : m_file(dir + QLatin1Char('/') + prefix + QStringLiteral(".test.db")), m_prefix(prefix)
    {
        // First start writes the record; the "user" then edits who it follows.
        { JorvDBThread3 db(m_file, QString(), QString(), QString(), QStringLiteral("QSQLITE")); }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
            db.setDatabaseName(m_file);
            db.open();
            QSqlQuery q(db);
            // The placeholders are bound by position: size, followed tag, index and count of the
            // window. The size stored is kBridgeSize, also for tests that start a bridge of 3 or 4
            // values.
            q.prepare(QStringLiteral("INSERT INTO JorvPublications VALUES ('_Link_In', '.Link.In', 'in', ?, 1, 0, 1, ?, ?, ?)"));
            q.addBindValue(kBridgeSize);
            q.addBindValue(subscriber);
            q.addBindValue(subIndex);
            q.addBindValue(subCount);
            q.exec();
            // Assigning an empty query releases the statement, so that the connection can be
            // closed and its name removed.
            q = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("seed"));
        m_db = std::make_unique<JorvDBThread3>(m_file, QString(), QString(), QString(),
                                               QStringLiteral("QSQLITE"));
    }
    // The bridge holds a plain pointer to the database, so it goes first. Without this body the
    // members would be destroyed in reverse order of declaration, m_db before bridge.
    ~Instance()
    {
        bridge.reset();
        m_db.reset();
    }

    // Creates the bridge with size values from first on. The pointer returned is not owned by the
    // caller and ends with stop() or the next start(). On a second start in the same Instance the
    // values kept in the database win over the ones passed here; ownMarkerAfterReloadKeepsRestored
    // depends on that.
    BridgePublication *start(int size = kBridgeSize, double first = 0.0)
    {
        JorvVArray values = numbers(int(first), size);
        bridge = std::make_unique<BridgePublication>(
            nullptr, m_db.get(), QStringLiteral(".Link.In"),
            UserDataProperty(QStringLiteral("in"), size, 1, QMetaType::Double, false), values, true,
            true, m_prefix, DBS_Exchange::PropertyKeep, DBS_Exchange::ValueKeep);
        return bridge.get();
    }
    // Ends the bridge but leaves the database open, so the next start() is a reload with restored
    // values.
    void stop() { bridge.reset(); }

    static constexpr int kBridgeSize = 5;
    std::unique_ptr<BridgePublication> bridge;

private:
    QString m_file;
    QString m_prefix;
    std::unique_ptr<JorvDBThread3> m_db;
};

} // namespace

class tst_BridgePublication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void followedName_data();
    void followedName();
    void takesWindow_data();
    void takesWindow();
    void writesBack_data();
    void writesBack();
    void followedArrivesLaterAndGoesDown();
    void ownMarkerAfterReloadKeepsRestored();
    void ringOfBridgesEnds();

private:
    QTemporaryDir m_home;
};

// Runs before all other tests and points the home, settings and data folders to a temporary one,
// so that nothing is read from or left in those of the user running the test.
void tst_BridgePublication::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share")).toLocal8Bit());
}

// A name with a leading dot belongs to the instance and gets its prefix, CD1 here; a name without
// one is taken as it stands. The word null in either case and an empty text mean no subscription
// at all.
void tst_BridgePublication::followedName_data()
{
    QTest::addColumn<QString>("subscriber");
    QTest::addColumn<QString>("followed");  // empty: follows nothing
    QTest::newRow("under prefix") << ".Scanner.Profile.RawArray" << "CD1.Scanner.Profile.RawArray";
    QTest::newRow("absolute") << "Other.Tag" << "Other.Tag";
    QTest::newRow("null") << "null" << "";
    QTest::newRow("NULL") << "NULL" << "";
    QTest::newRow("empty") << "" << "";
}

// No publication of the followed name exists here: the subscription and its name are there all the
// same, before anything arrives.
void tst_BridgePublication::followedName()
{
    QFETCH(QString, subscriber);
    QFETCH(QString, followed);
    QTemporaryDir dir;
    Instance cd(dir.path(), QStringLiteral("CD1"), subscriber, 0, 0);
    BridgePublication *bridge = cd.start();
    QCOMPARE(bridge->getName(), QStringLiteral("CD1.Link.In"));
    if (followed.isEmpty()) {
        QVERIFY(!bridge->getSubscription());
        QCOMPARE(bridge->getDataProperty().description, QStringLiteral("in"));
        bridge->setSubscriptionIndex(3);  // nothing to move
        bridge->setSubscriptionCount(3);
    } else {
        QVERIFY(bridge->getSubscription());
        QCOMPARE(const_cast<jvl::Subscription *>(bridge->getSubscription())->getName(), followed);
        // A following bridge shows whom it follows: the followed name and four spaces are put
        // before its own description.
        QCOMPARE(bridge->getDataProperty().description, followed + QStringLiteral("    in"));
    }
}

// Element i of the bridge stands for element subIndex + i of the followed tag. An update changes
// just the elements it shares with the window; the others keep what they held.
void tst_BridgePublication::takesWindow_data()
{
    QTest::addColumn<int>("subIndex");
    QTest::addColumn<int>("subCount");
    QTest::addColumn<int>("bridgeSize");
    QTest::addColumn<int>("updateIndex");
    QTest::addColumn<int>("updateCount");
    QTest::addColumn<QVector<double>>("expected");  // the bridge afterwards
    // The followed tag holds 20 values 100, 101, ...; the update writes 200 + index.
    QTest::newRow("inside")
        << 10 << 5 << 5 << 11 << 2 << seq({110, 211, 212, 113, 114});
    // The update covers elements 8 to 12 and the window 10 to 14. They share 10 to 12, so the
    // first three values change and 113 and 114 stay.
    QTest::newRow("overlapping start")
        << 10 << 5 << 5 << 8 << 5 << seq({210, 211, 212, 113, 114});
    // Elements 13 to 16 are updated, but the window ends at 14: two values are taken and two are
    // ignored.
    QTest::newRow("overlapping end")
        << 10 << 5 << 5 << 13 << 4 << seq({110, 111, 112, 213, 214});
    QTest::newRow("covering the window")
        << 10 << 5 << 5 << 0 << 20 << seq({210, 211, 212, 213, 214});
    QTest::newRow("before the window")
        << 10 << 5 << 5 << 2 << 3 << seq({110, 111, 112, 113, 114});
    // With count 0 the window is as long as the bridge, here 4 values from index 2, so elements 2
    // to 5 arrive.
    QTest::newRow("count 0 is the bridge's length")
        << 2 << 0 << 4 << 0 << 20 << seq({202, 203, 204, 205});
    // Elements 6 to 8 lie past the window 2 to 5. Nothing is taken, and the bridge still has its
    // own 0 to 3.
    QTest::newRow("count 0 ignores beyond its length")
        << 2 << 0 << 4 << 6 << 3 << seq({0, 1, 2, 3});
}

void tst_BridgePublication::takesWindow()
{
    QFETCH(int, subIndex);
    QFETCH(int, subCount);
    QFETCH(int, bridgeSize);
    QFETCH(int, updateIndex);
    QFETCH(int, updateCount);
    QFETCH(QVector<double>, expected);
    QTemporaryDir dir;
    JorvVArray source = numbers(100, 20);
    Publication followed(nullptr, QStringLiteral("Src.Values"), UserDataProperty());
    followed.Update(source, 0, QStringLiteral("src"));

    Instance cd(dir.path(), QStringLiteral("CD1"), QStringLiteral("Src.Values"), subIndex, subCount);
    BridgePublication *bridge = cd.start(bridgeSize);
    // Following starts with the followed tag's current window; a window of count 0 fetches
    // nothing at first, and the bridge keeps its own values until the next change.
    QVector<double> initial;
    // With a count the bridge starts with the followed values, 110 to 114 for index 10; with count
    // 0 it starts with the numbers start() gave it.
    for (int i = 0; i < bridgeSize; ++i)
        initial << (subCount > 0 ? 100 + subIndex + i : i);
    QCOMPARE(doublesOf(bridge), initial);

    // Created after the bridge has started, so the count covers this one update and whatever the
    // bridge would send back.
    QSignalSpy followedUpdates(&followed, &Publication::NotifyUpdateSignal);
    JorvVArray update = numbers(200 + updateIndex, updateCount);
    followed.Update(update, updateIndex, QStringLiteral("src"));
    // Checked right after the update without running an event loop: the window is taken over
    // within the call to Update.
    QCOMPARE(doublesOf(bridge), expected);
    QCOMPARE(followedUpdates.count(), 1);  // taking over wrote nothing back
}

// The way back: a write at bridge element i goes to followed element subIndex + i, as long as i is
// below the count. For "inside", bridge elements 1 and 2 with index 2 land on 3 and 4.
void tst_BridgePublication::writesBack_data()
{
    QTest::addColumn<int>("subIndex");
    QTest::addColumn<int>("subCount");
    QTest::addColumn<int>("writeIndex");
    QTest::addColumn<int>("writeCount");
    QTest::addColumn<QVector<double>>("expected");  // followed elements 0..9 afterwards
    QTest::addColumn<bool>("forwarded");
    QTest::newRow("inside") << 2 << 4 << 1 << 2
                            << seq({100, 101, 102, 300, 301, 105, 106, 107, 108, 109}) << true;
    // The write starts at bridge element 3 and the count is 4, so one value passes: 300 goes to
    // element 2 + 3 = 5.
    QTest::newRow("cut at the count") << 2 << 4 << 3 << 3
                                      << seq({100, 101, 102, 103, 104, 300, 106, 107, 108, 109}) << true;
    // Bridge element 4 exists, but it is outside the count of 4: the bridge changes and the
    // followed tag does not.
    QTest::newRow("beyond the count") << 2 << 4 << 4 << 1
                                      << seq({100, 101, 102, 103, 104, 105, 106, 107, 108, 109}) << false;
    // Count 0 takes the bridge's 5 values, so elements 3 and 4 go to 5 + 3 = 8 and 9.
    QTest::newRow("count 0 is the bridge's length")
        << 5 << 0 << 3 << 2 << seq({100, 101, 102, 103, 104, 105, 106, 107, 300, 301}) << true;
}

void tst_BridgePublication::writesBack()
{
    QFETCH(int, subIndex);
    QFETCH(int, subCount);
    QFETCH(int, writeIndex);
    QFETCH(int, writeCount);
    QFETCH(QVector<double>, expected);
    QFETCH(bool, forwarded);
    QTemporaryDir dir;
    JorvVArray source = numbers(100, 10);
    Publication followed(nullptr, QStringLiteral("Src.Values"), UserDataProperty());
    followed.Update(source, 0, QStringLiteral("src"));
    Instance cd(dir.path(), QStringLiteral("CD1"), QStringLiteral("Src.Values"), subIndex, subCount);
    BridgePublication *bridge = cd.start();

    QSignalSpy followedUpdates(&followed, &Publication::NotifyUpdateSignal);
    QSignalSpy bridgeUpdates(bridge, &Publication::NotifyUpdateSignal);
    // A form writes into the bridge through a subscription of its own.
    jvl::Subscription form(nullptr, QStringLiteral("CD1.Link.In"));
    form.Subscribe(QStringLiteral("form"));
    JorvVArray write = numbers(300, writeCount);
    form.RequestUpdate(write, writeIndex);

    QCOMPARE(doublesOf(&followed), expected);
    // Exactly one update each: the write, and its forwarding; the answer is not taken back.
    QCOMPARE(bridgeUpdates.count(), 1);
    QCOMPARE(followedUpdates.count(), forwarded ? 1 : 0);
    if (forwarded) {
        // The followed tag names the bridge's marker as its last updater. It ends with the
        // instance prefix, and by it a bridge knows its own writes again.
        QCOMPARE(followed.RequestLastUpdater().toString(), bridge->getMarker());
        QVERIFY(bridge->getMarker().endsWith(QStringLiteral("-bridge-update:CD1")));
    }
}

void tst_BridgePublication::followedArrivesLaterAndGoesDown()
{
    QTemporaryDir dir;
    // A window of three from index 1 on a tag that does not exist yet. When the tag comes with 50
    // to 55 the bridge gets 51 to 53.
    Instance cd(dir.path(), QStringLiteral("CD1"), QStringLiteral("Late.Values"), 1, 3);
    BridgePublication *bridge = cd.start(3, 7.0);
    QCOMPARE(doublesOf(bridge), seq({7, 8, 9}));  // waiting: keeps its own values
    {
        JorvVArray source = numbers(50, 6);
        Publication followed(nullptr, QStringLiteral("Late.Values"), UserDataProperty());
        followed.Update(source, 0, QStringLiteral("src"));
        QCOMPARE(doublesOf(bridge), seq({51, 52, 53}));
    }
    // Gone: the down marker overlaps no window, the bridge keeps what it had.
    QCOMPARE(doublesOf(bridge), seq({51, 52, 53}));
    JorvVArray again = numbers(60, 6);
    // A new publication under the same name is followed again through the subscription the bridge
    // already has.
    Publication back(nullptr, QStringLiteral("Late.Values"), UserDataProperty());
    back.Update(again, 0, QStringLiteral("src"));
    QCOMPARE(doublesOf(bridge), seq({61, 62, 63}));
}

void tst_BridgePublication::ownMarkerAfterReloadKeepsRestored()
{
    QTemporaryDir dir;
    JorvVArray source = numbers(100, 5);
    Publication followed(nullptr, QStringLiteral("Src.Values"), UserDataProperty());
    followed.Update(source, 0, QStringLiteral("src"));
    Instance cd(dir.path(), QStringLiteral("CD1"), QStringLiteral("Src.Values"), 0, 0);
    BridgePublication *bridge = cd.start();
    bridge->Update(QVariant(42.0), 0, QStringLiteral("driver"));  // forwarded, marked as ours
    QCOMPARE(doublesOf(&followed).value(0), 42.0);
    const QString marker = bridge->getMarker();
    cd.stop();

    // The followed tag's last change came through this instance's bridge: the reloaded
    // bridge does not take it and keeps its restored values.
    followed.Update(QVariant(7.0), 4, marker);
    bridge = cd.start();
    // The followed tag holds 7 at index 4 by now, so the 104 shows that the values come from the
    // database and not from the followed tag.
    QCOMPARE(doublesOf(bridge), seq({42, 101, 102, 103, 104}));

    // A change through another instance's bridge of the same plug-in is taken.
    QString other = marker;
    other.replace(QStringLiteral(":CD1"), QStringLiteral(":CD2"));
    followed.Update(QVariant(8.0), 3, other);
    // Just the element that changed is taken, index 3. Index 4 still holds 104 although the
    // followed tag has 7 there.
    QCOMPARE(doublesOf(bridge), seq({42, 101, 102, 8, 104}));
}

void tst_BridgePublication::ringOfBridgesEnds()
{
    // A follows B's bridge and B follows A's: a write settles instead of bouncing for ever.
    QTemporaryDir dir;
    Instance a(dir.path(), QStringLiteral("A"), QStringLiteral("B.Link.In"), 0, 0);
    Instance b(dir.path(), QStringLiteral("B"), QStringLiteral("A.Link.In"), 0, 0);
    BridgePublication *bridgeA = a.start(5, 0.0);
    BridgePublication *bridgeB = b.start(5, 10.0);
    QSignalSpy updatesA(bridgeA, &Publication::NotifyUpdateSignal);
    QSignalSpy updatesB(bridgeB, &Publication::NotifyUpdateSignal);
    // The value goes from A to B, which follows A, and B's own write-back leads to A again. Only
    // the recognition of repeated changes can end that circle.
    bridgeA->Update(QVariant(99.0), 2, QStringLiteral("driver"));
    QCOMPARE(doublesOf(bridgeA).value(2), 99.0);
    QCOMPARE(doublesOf(bridgeB).value(2), 99.0);
    // The limit is loose on purpose of the check: it tells a settled ring from an endless one and
    // does not fix the exact number of updates.
    QVERIFY2(updatesA.count() < 10 && updatesB.count() < 10,
             qPrintable(QStringLiteral("%1 and %2 updates").arg(updatesA.count()).arg(updatesB.count())));
}

QTEST_GUILESS_MAIN(tst_BridgePublication)
#include "tst_bridgepublication.moc"
