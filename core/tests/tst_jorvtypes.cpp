/*
 * Checks the base value types on their own and on their way between threads. Defaults, registered
 * type names and plain records are compared directly, while one test sends an array, a property,
 * an id and texts by signal to a receiver living in a worker thread. That path copies the
 * arguments through Qt's meta-type system, so their registration has to come first; initTestCase
 * does it once before the other slots run.
 */
#include <QtTest/QtTest>

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvmetatypes.h>
#include <jorvcore/base/jorvstringarray.h>
#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/pbtype.h>
#include <jorvcore/base/remotesper.h>
#include <jorvcore/base/sper.h>
#include <jorvcore/base/userdataproperty.h>

namespace {

// Emits from whichever thread calls send(); the receiver lives in another thread.
class Sender : public QObject
{
    Q_OBJECT
public:
    void send(const JorvVArray &values, const UserDataProperty &property, JORVID id,
              const JorvStringArray &texts)
    {
        emit carried(values, property, id, texts);
    }
signals:
    void carried(JorvVArray values, jvl::UserDataProperty property, JORVID id,
                 jvl::JorvStringArray texts);
};

class Receiver : public QObject
{
    Q_OBJECT
public:
    QThread *thread = nullptr;
    JorvVArray values;
    UserDataProperty property;
    JORVID id = 0;
    JorvStringArray texts;
    QAtomicInt calls = 0;
public slots:
    void receive(JorvVArray v, jvl::UserDataProperty p, JORVID i, jvl::JorvStringArray t)
    {
        thread = QThread::currentThread();
        values = v;
        property = p;
        id = i;
        texts = t;
        // Raised last, after the other fields are stored, because the test thread polls it before
        // reading them.
        calls.fetchAndAddOrdered(1);
    }
};

} // namespace

class tst_JorvTypes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { jvl::RegisterJorvMetaTypes(); }

    void defaultProperty()
    {
        const UserDataProperty p;
        QCOMPARE(p.columns, 0);
        QCOMPARE(p.rows, 0);
        QCOMPARE(p.type, 0);
        QCOMPARE(p.description, QStringLiteral("/"));
        QCOMPARE(p.global, false);
        // Argument order is description, columns, rows, type, global: 2 is the column count, 1000
        // the row count.
        const jvl::UserDataProperty q(QStringLiteral("History Array"), 2, 1000, 0, true);
        QCOMPARE(q.columns, 2);
        QCOMPARE(q.rows, 1000);
        QCOMPARE(q.description, QStringLiteral("History Array"));
        QVERIFY(q.global);
        QVERIFY(q != p);
        QVERIFY(UserDataProperty() == p);
    }

    void registeredNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        for (const char *n : {"PLUGINID", "JORVID", "UNIQUID", "JorvVArray", "JorvStringArray",
                              "UserDataProperty", "jvl::JorvVArray", "jvl::UserDataProperty"})
            QTest::newRow(n) << QByteArray(n);
    }
    void registeredNames()
    {
        QFETCH(QByteArray, name);
        // A lookup by name gives UnknownType for an unregistered spelling, so the plain and the
        // jvl:: form are tested separately.
        QVERIFY(QMetaType::type(name.constData()) != QMetaType::UnknownType);
    }

    // A 300-element array spills past the inline capacity and still arrives whole.
    void queuedAcrossThreads()
    {
        QThread worker;
        Receiver receiver;
        receiver.moveToThread(&worker);
        worker.start();
        Sender sender;
        // Qt picks the delivery at each emit: the receiver belongs to the worker, so the call is
        // queued to that thread's event loop and send() returns without waiting.
        QVERIFY(connect(&sender, &Sender::carried, &receiver, &Receiver::receive));

        JorvVArray values;
        for (int i = 0; i < 300; ++i)
            values.append(QVariant(i * 0.5));
        JorvStringArray texts;
        texts.append(QStringLiteral("a"));
        texts.append(QStringLiteral("b"));
        const UserDataProperty property(QStringLiteral("level [0]"), 300, 1, QVariant::Double, true);
        sender.send(values, property, 42, texts);

        QTRY_COMPARE_WITH_TIMEOUT(int(receiver.calls), 1, 10000);
        QCOMPARE(receiver.thread, &worker);
        QCOMPARE(receiver.values.size(), 300);
        // The last element is 299 * 0.5 = 149.5, so a lost or shifted tail shows here.
        QCOMPARE(receiver.values.at(299).toDouble(), 149.5);
        QVERIFY(receiver.property == property);
        QCOMPARE(receiver.id, 42);
        QCOMPARE(receiver.texts.size(), 2);
        QCOMPARE(receiver.texts.at(1), QStringLiteral("b"));
        // The thread has to finish before the locals go: receiver is destroyed from this thread,
        // and destroying a running QThread aborts the process.
        worker.quit();
        worker.wait();
    }

    void nameInfoRecords()
    {
        jvl::Sper s;
        s.name = QStringLiteral("a.b");
        s.id = 3;
        QCOMPARE(s.pluginId, -1);
        QCOMPARE(s.property.description, QStringLiteral("/"));
        RemoteSper r{QStringLiteral("x"), QStringLiteral("127.0.0.1:5000"), UserDataProperty()};
        QCOMPARE(r.peer, QStringLiteral("127.0.0.1:5000"));
        QCOMPARE(int(jvl::PB_MASTER), 0);
        QCOMPARE(int(jvl::PB_REDUNDANT), 1);
    }
};

QTEST_GUILESS_MAIN(tst_JorvTypes)
#include "tst_jorvtypes.moc"
