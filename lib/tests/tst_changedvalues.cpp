// The change-only update family on a typed array: one window from the first to the last
// changed value, one update per run, nothing for an unchanged array; and the one-value form.
#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/jorvdbthread3.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

using jvl::BridgePublication;
using jvl::vtype3::DBS_Exchange;

namespace {

using Doubles = QVarLengthArray<double, 256>;
using Updates = QList<QPair<int, QVariantList>>;

} // namespace

class tst_ChangedValues : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void modes_data();
    void modes();
    void oneValue();

private:
    Updates updates() const
    {
        Updates out;
        for (const QList<QVariant> &call : *m_spy) {
            const JorvVArray values = call.at(2).value<JorvVArray>();
            out << qMakePair(call.at(3).toInt(), QVariantList(values.begin(), values.end()));
        }
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<jvl::vtype3::JorvDBThread3> m_db;
    std::unique_ptr<BridgePublication> m_tag;
    std::unique_ptr<QSignalSpy> m_spy;
};

void tst_ChangedValues::init()
{
    QVERIFY(m_dir.isValid());
    m_db.reset(new jvl::vtype3::JorvDBThread3(m_dir.filePath(QStringLiteral("C.test.db")), QString(), QString(),
                                              QString(), QStringLiteral("QSQLITE")));
    JorvVArray initial{1.0, 2.0, 3.0, 4.0, 5.0};
    UserDataProperty property(QStringLiteral("test"), initial.size(), 1, QMetaType::Double, true);
    m_tag.reset(new BridgePublication(nullptr, m_db.get(), QStringLiteral(".Tag"), property, initial, true,
                                      false, QStringLiteral("C"), DBS_Exchange::PropertyKeepRenewValues,
                                      DBS_Exchange::ValueDiscard));
    m_spy.reset(new QSignalSpy(m_tag.get(), &jvl::Publication::NotifyUpdatePluginsSignal));
}

void tst_ChangedValues::cleanup()
{
    m_spy.reset();
    m_tag.reset();
    m_db.reset();
}

void tst_ChangedValues::modes_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("mode");
    QTest::addColumn<Updates>("expected");
    QTest::addColumn<int>("result");

    // The tag holds 1 2 3 4 5.
    QTest::newRow("unchanged: nothing") << QVector<double>{1, 2, 3, 4, 5} << 0 << int(jvl::ChangedWindow)
                                        << Updates() << 0;
    QTest::newRow("window") << QVector<double>{1, 9, 3, 8, 5} << 0 << int(jvl::ChangedWindow)
                            << Updates{{1, {9.0, 3.0, 8.0}}} << 3;
    QTest::newRow("runs") << QVector<double>{1, 9, 3, 8, 8} << 0 << int(jvl::ChangedRuns)
                          << Updates{{1, {9.0}}, {3, {8.0, 8.0}}} << 3;
    QTest::newRow("from an index") << QVector<double>{3, 7} << 2 << int(jvl::ChangedRuns)
                                   << Updates{{3, {7.0}}} << 1;
}

void tst_ChangedValues::modes()
{
    QFETCH(QVector<double>, values);
    QFETCH(int, index);
    QFETCH(int, mode);
    QFETCH(Updates, expected);
    QFETCH(int, result);

    Doubles array;
    for (double v : values)
        array.append(v);
    QCOMPARE(jvl::UpdateChangedValues(m_tag.get(), array, index, 0, QStringLiteral("test"), mode), result);
    QCOMPARE(updates(), expected);
}

void tst_ChangedValues::oneValue()
{
    QCOMPARE(jvl::UpdateValue(m_tag.get(), 2.0, 1), 0);  // unchanged
    QCOMPARE(jvl::UpdateValue(m_tag.get(), 6.0, 1), 1);
    QCOMPARE(jvl::UpdateValue(m_tag.get(), 6.0, 7), 0);  // no value there: never filled
    QCOMPARE(updates(), (Updates{{1, {6.0}}}));
}

QTEST_GUILESS_MAIN(tst_ChangedValues)

#include "tst_changedvalues.moc"
