/*
 * Exercises tag value storage at three levels: SafeStorage alone, a bare PSAbstract for its list
 * of update hooks, and Publication with Subscription, which meet through an equal tag name. The
 * hooks and the Doubling subscription alter values in passing, so the numbers that come out show
 * which stage ran before the values were stored and which one after. Each test slot builds its own
 * objects and tag names, so the slots do not depend on each other.
 */
#include <QtTest/QtTest>

#include <jorvcore/tags/publication.h>
#include <jorvcore/tags/safestorage.h>
#include <jorvcore/tags/subscription.h>
#include <jorvcore/tags/updatector.h>

using jvl::SafeStorage;

namespace {

// Adds its number before an update and multiplies by it afterwards, writing both steps to a log
// that several hooks can share.
class Hook : public jvl::UpdateCtor
{
public:
    // Passing parent to the base constructor is what enters the hook in that object's list; the
    // tests make no separate call for it.
    Hook(jvl::PSAbstract *parent, double add, QList<QString> *log, const QString &id)
        : jvl::UpdateCtor(parent), m_add(add), m_log(log), m_id(id)
    {
    }
    void preUpdate(JorvVArray &values, int, QVariant) override
    {
        m_log->append(QStringLiteral("pre ") + m_id);
        // Iterating by reference changes the caller's array itself, so the next hook works on this
        // one's result.
        for (QVariant &v : values)
            v = v.toDouble() + m_add;
    }
    void postUpdate(JorvVArray &values, int, QVariant) override
    {
        m_log->append(QStringLiteral("post ") + m_id);
        for (QVariant &v : values)
            v = v.toDouble() * m_add;
    }

private:
    double m_add;
    // Not owned: the log must outlive the hook, so the tests declare it first.
    QList<QString> *m_log;
    QString m_id;
};

// Overrides nothing, so the tests reach PSAbstract's own behaviour.
class Base : public jvl::PSAbstract
{
public:
    Base() : jvl::PSAbstract(nullptr, jvl::PSAbstract::Publisher, QStringLiteral("base")) {}
};

// A subscription that changes every update in its own post_update, without hooks.
class Doubling : public jvl::Subscription
{
public:
    explicit Doubling(const QString &name) : jvl::Subscription(nullptr, name) {}
    QList<double> seen;
    void post_update(JorvVArray &values, int index, QVariant &userData) override
    {
        // The base handling runs on the values as they arrived; the doubling comes after it.
        jvl::Subscription::post_update(values, index, userData);
        for (QVariant &v : values)
            v = v.toDouble() * 2;
    }
    void UserNotification(PLUGINID, JORVID, const JorvVArray &values, int, QVariant) override
    {
        // Runs after post_update and so records the doubled value; value(0) turns an empty array
        // into 0 instead of asserting.
        seen << values.value(0).toDouble();
    }
};

} // namespace

class tst_TagStorage : public QObject
{
    Q_OBJECT
private slots:
    void storeGrowsWithInvalidGap()
    {
        SafeStorage s;
        JorvVArray three;
        three << 1.0 << 2.0 << 3.0;
        // The result is the count before the store, 0 here, while Count() then gives 5 + 3 = 8.
        QCOMPARE(s.Store(5, three), 0);
        QCOMPARE(s.Count(), 8);
        JorvVArray all;
        QCOMPARE(s.Fetch(0, 0, all), 8);
        for (int i = 0; i < 5; ++i)
            QVERIFY(!all.at(i).isValid());
        QCOMPARE(all.at(7).toDouble(), 3.0);
        QCOMPARE(s.Store(0, QVariant(9)), 8);
        // An empty array stores nothing and leaves the count alone.
        QCOMPARE(s.Store(0, JorvVArray()), 8);
        QCOMPARE(s.Count(), 8);
    }

    void fetchWindows_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("copied");
        QTest::addColumn<int>("first");
        // Count 0 means everything, but only from index 0; the last row shows that from index 3 it
        // copies nothing.
        QTest::newRow("all") << 0 << 0 << 5 << 0;
        // Ten are wanted from index 2 of five values, so the 3 that remain are copied.
        QTest::newRow("cut at end") << 2 << 10 << 3 << 2;
        QTest::newRow("inside") << 1 << 2 << 2 << 1;
        // The -1 is a filler: first is not compared when nothing was copied.
        QTest::newRow("past end") << 7 << 2 << 0 << -1;
        QTest::newRow("at end") << 5 << 1 << 0 << -1;
        QTest::newRow("count 0 elsewhere") << 3 << 0 << 0 << -1;
    }
    void fetchWindows()
    {
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(int, copied);
        QFETCH(int, first);
        SafeStorage s;
        JorvVArray five;
        for (int i = 0; i < 5; ++i)
            five << QVariant(i);
        s.Store(0, five);
        JorvVArray out;
        // Six old values, more than the five stored, so every row also proves that Fetch shrinks
        // the array to what it copied.
        out << QVariant(42) << QVariant(43) << QVariant(44) << QVariant(45) << QVariant(46)
            << QVariant(47);
        QCOMPARE(s.Fetch(index, count, out), copied);
        QCOMPARE(out.size(), copied);
        if (copied > 0)
            QCOMPARE(out.at(0).toInt(), first);
    }

    // Whole updates (more than a few values from index 0) are copied into the array the
    // one before them replaced; what is stored must be exactly what was sent, whatever the
    // types before. Each update is a text of value kinds: d double, s text, i int,
    // n invalid, l list; a shorter one leaves the rest of the array as it was.
    void wholeUpdatesOverEarlierOnes_data()
    {
        QTest::addColumn<QStringList>("updates");
        QTest::newRow("doubles over doubles") << QStringList{"dddddddddddd", "dddddddddddd", "dddddddddddd"};
        QTest::newRow("texts and doubles in turn")
            << QStringList{"ssssssssssss", "dddddddddddd", "ssssssssssss", "dddddddddddd"};
        QTest::newRow("mixed kinds") << QStringList{"dsinldsinlds", "sdnilsdnilsd", "dddddddddddd", "lllllllllll"};
        // The shorter updates leave tails of the earlier ones in place, and the last one makes the
        // array grow.
        QTest::newRow("shorter and longer") << QStringList{"dddddddddddd", "sssssssssss", "dddddddddd", "ddddddddddddddd"};
    }
    void wholeUpdatesOverEarlierOnes()
    {
        QFETCH(QStringList, updates);
        jvl::Publication pub(nullptr, QStringLiteral("storage.whole"), UserDataProperty());
        JorvVArray expected;
        int round = 0;
        for (const QString &kinds : updates) {
            ++round;
            JorvVArray values;
            for (int i = 0; i < kinds.size(); ++i) {
                // Differs by round and position (round 2, element 3 gives 203), so a value left
                // over from an earlier update cannot pass for the new one.
                const double x = round * 100 + i;
                switch (kinds.at(i).toLatin1()) {
                case 'd': values << QVariant(x); break;
                case 's': values << QVariant(QString::number(x)); break;
                case 'i': values << QVariant(int(x)); break;
                case 'l': values << QVariant(QVariantList{x, QString::number(x)}); break;
                default: values << QVariant(); break;
                }
            }
            // Grows but never shrinks, as the stored array must.
            if (expected.size() < values.size())
                expected.resize(values.size());
            for (int i = 0; i < values.size(); ++i)
                expected[i] = values.at(i);
            pub.Update(values, 0, QVariant());
            for (int i = 0; i < values.size(); ++i)
                values[i] = QVariant(-1.0);  // the caller's array changes after the update
            JorvVArray stored;
            pub.RequestData(stored, 0, 0);
            QCOMPARE(stored.size(), expected.size());
            for (int i = 0; i < expected.size(); ++i) {
                // The type is compared separately because QVariant can call an int and a double of
                // the same value equal.
                QCOMPARE(stored.at(i).userType(), expected.at(i).userType());
                QCOMPARE(stored.at(i), expected.at(i));
            }
        }
    }

    void hooksRunInOrderOnceEach()
    {
        // Declared before the hooks, so it is destroyed after them.
        Base base;
        QList<QString> log;
        Hook a(&base, 1.0, &log, QStringLiteral("a"));
        Hook b(&base, 10.0, &log, QStringLiteral("b"));
        base.addUpdateCtor(&a); // moves a to the end, once
        base.addUpdateCtor(nullptr);
        JorvVArray values;
        values << 1.0;
        QVariant user;
        base.pre_update(values, 0, user);
        // The inner parentheses keep the macro from splitting the list at its comma. Adding 1 and
        // 10 gives 12 in either order, so this log is what proves the order.
        QCOMPARE(log, (QList<QString>{"pre b", "pre a"}));
        QCOMPARE(values.at(0).toDouble(), 12.0); // b saw 1, a saw 11
        {
            // Destroyed at the end of the block, which must take it off the list: no "c" may
            // appear in the next log.
            Hook gone(&base, 100.0, &log, QStringLiteral("c"));
        }
        log.clear();
        base.post_update(values, 0, user);
        QCOMPARE(log, (QList<QString>{"post b", "post a"}));
        base.removeUpdateCtor(&a);
        log.clear();
        base.pre_update(values, 0, user);
        QCOMPARE(log, (QList<QString>{"pre b"}));
        // Removal ends the calls but leaves the parent set.
        QCOMPARE(a.getParent(), static_cast<jvl::PSAbstract *>(&base));

        Hook copy(a); // a copy takes the parent only and joins no list
        log.clear();
        base.pre_update(values, 0, user);
        QCOMPARE(log.size(), 1);
    }

    void postUpdateOverrideSeesEveryUpdate()
    {
        jvl::Publication pub(nullptr, QStringLiteral("storage.override"), UserDataProperty());
        Doubling sub(QStringLiteral("storage.override"));
        sub.Subscribe(QVariant());
        pub.Update(QVariant(4.0), 0, QVariant());
        // Looks at the latest delivery only, so an earlier one on subscribing would not matter.
        QCOMPARE(sub.seen.last(), 8.0);
        QCOMPARE(jvl::Publication::GetValue(&pub, 0).toDouble(), 4.0); // the publisher's copy is untouched
    }

    void baseDefaults()
    {
        Base base;
        QCOMPARE(base.getIndex(), 0);
        QCOMPARE(base.getCount(), 0);
        QVariant v(7);
        // The default answers 0 and leaves the caller's variant untouched.
        QCOMPARE(base.RequestData(v, 0), 0);
        QCOMPARE(v.toInt(), 7);
        JorvVArray values;
        values << 1;
        QCOMPARE(base.RequestData(values, 0, 0), 0);
        QCOMPARE(values.size(), 1);
        QCOMPARE(base.getDataProperty().description, QStringLiteral("/"));
        QCOMPARE(base.type(), jvl::PSAbstract::Publisher);
        QCOMPARE(base.getName(), QStringLiteral("base"));
    }

    // Hooks of a publication run before the values are stored; those of a subscription
    // see each update first.
    void hooksAroundTagUpdates()
    {
        QList<QString> log;
        jvl::Publication pub(nullptr, QStringLiteral("storage.hooked"), UserDataProperty());
        // With 1.0 the pre step adds 1, while multiplying by it would change nothing.
        Hook pre(&pub, 1.0, &log, QStringLiteral("p"));
        jvl::Subscription sub(nullptr, QStringLiteral("storage.hooked"));
        Hook post(&sub, 3.0, &log, QStringLiteral("s"));
        QList<double> seen;
        connect(&sub, &jvl::SubscriberAbstract::UserUpdateSignal, this,
                [&](const JorvVArray &v) { seen << v.at(0).toDouble(); });
        sub.Subscribe(QVariant());
        JorvVArray values;
        values << 1.0;
        pub.Update(values, 0, QVariant());
        QCOMPARE(jvl::Publication::GetValue(&pub, 0).toDouble(), 2.0);
        // The stored 2 (1 + 1) times the subscription hook's 3; the publication keeps 2.
        QCOMPARE(seen.last(), 6.0);
        QCOMPARE(values.at(0).toDouble(), 2.0); // the caller goes on with the changed array
    }
};

// Q_OBJECT stands in a .cpp file, so the moc output has to be included below.
QTEST_GUILESS_MAIN(tst_TagStorage)
#include "tst_tagstorage.moc"
