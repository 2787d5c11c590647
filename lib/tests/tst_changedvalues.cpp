// The change-only update family on a typed array: one window from the first to the last
// changed value, one update per run, nothing for an unchanged array; and the one-value form.
// A NaN that stays NaN is no change.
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

// Every test works on one fresh tag with the values 1 to 5 and watches through m_spy what the
// update functions send out.
class tst_ChangedValues : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void modes_data();
    void modes();
    void oneValue();
    void notANumber_data();
    void notANumber();

private:
    // Turns the recorded signals into pairs of start index and values. The positions 2 and 3 are
    // the value array and the index among the signal's arguments, so a change of the signal's
    // signature has to be followed here.
    Updates updates() const
    {
        Updates out;
        for (const QList<QVariant> &call : *m_spy) {
            const JorvVArray values = call.at(2).value<JorvVArray>();
            out << qMakePair(call.at(3).toInt(), QVariantList(values.begin(), values.end()));
        }
        return out;
    }

    // The updates as "index: values" texts (a NaN never compares equal as a value).
    QStringList updateTexts() const
    {
        QStringList out;
        for (const auto &update : updates()) {
            QStringList values;
            for (const QVariant &v : update.second)
                values << QString::number(v.toDouble());
            out << QStringLiteral("%1: %2").arg(update.first).arg(values.join(QLatin1Char(' ')));
        }
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<jvl::vtype3::JorvDBThread3> m_db;
    std::unique_ptr<BridgePublication> m_tag;
    std::unique_ptr<QSignalSpy> m_spy;
};

// All tests use the same file name in the same folder. They depend on the constructor publishing
// initial, not values an earlier test left in the file.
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
    // Comes last, so that updates sent while the tag is constructed are not counted.
    m_spy.reset(new QSignalSpy(m_tag.get(), &jvl::Publication::NotifyUpdatePluginsSignal));
}

// The reverse of init(): the spy watches the tag, and the tag holds a plain pointer to the
// database.
void tst_ChangedValues::cleanup()
{
    m_spy.reset();
    m_tag.reset();
    m_db.reset();
}

// The result is the number of values sent, not the number that differ. Expected updates are pairs
// of index and values.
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
    // Elements 1 and 3 differ. The window runs from the first to the last of them and carries the
    // unchanged 3 between, so three values are sent.
    QTest::newRow("window") << QVector<double>{1, 9, 3, 8, 5} << 0 << int(jvl::ChangedWindow)
                            << Updates{{1, {9.0, 3.0, 8.0}}} << 3;
    // Element 1 is a run by itself, and 3 and 4 form another: two updates with 1 + 2 = 3 values.
    // The unchanged 3 is not sent.
    QTest::newRow("runs") << QVector<double>{1, 9, 3, 8, 8} << 0 << int(jvl::ChangedRuns)
                          << Updates{{1, {9.0}}, {3, {8.0, 8.0}}} << 3;
    // The array is laid over the tag from index 2: its 3 equals the 3 held there, and its 7
    // replaces the 4 at index 3.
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
    // Three calls, one update. The extra parentheses keep the commas in the braces from splitting
    // the macro's arguments.
    QCOMPARE(updates(), (Updates{{1, {6.0}}}));
}

void tst_ChangedValues::notANumber_data()
{
    QTest::addColumn<QVector<double>>("held");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected");

    // NaN compares unequal even to itself, so a plain comparison would report a change on every
    // call.
    const double nan = qQNaN();
    QTest::newRow("NaN stays NaN: nothing") << QVector<double>{1, nan, 3, 4, 5} << QVector<double>{1, nan, 3, 4, 5}
                                            << int(jvl::ChangedWindow) << QStringList();
    QTest::newRow("NaN becomes a number") << QVector<double>{1, nan, 3, 4, 5} << QVector<double>{1, 7, 3, 4, 5}
                                          << int(jvl::ChangedWindow) << QStringList{QStringLiteral("1: 7")};
    QTest::newRow("a number becomes NaN") << QVector<double>{1, 2, 3, 4, 5} << QVector<double>{1, 2, nan, 4, 5}
                                          << int(jvl::ChangedWindow) << QStringList{QStringLiteral("2: nan")};
    // The NaNs at 1 and 3 are held already and do not extend the run: just the 9 at index 2 is
    // sent.
    QTest::newRow("runs around NaNs") << QVector<double>{1, nan, 3, nan, 5} << QVector<double>{1, nan, 9, nan, 5}
                                      << int(jvl::ChangedRuns) << QStringList{QStringLiteral("2: 9")};
}

void tst_ChangedValues::notANumber()
{
    QFETCH(QVector<double>, held);
    QFETCH(QVector<double>, values);
    QFETCH(int, mode);
    QFETCH(QStringList, expected);

    JorvVArray initial;
    for (double v : held)
        initial.append(v);
    m_tag->Update(initial, 0, QStringLiteral("test"));
    // Drops the update that brought the held values into the tag; only what follows is compared.
    m_spy->clear();

    Doubles array;
    for (double v : values)
        array.append(v);
    // The number of texts serves as the number of values, which holds because each expected update
    // here carries a single value. A row with a longer run would need a column for the result.
    QCOMPARE(jvl::UpdateChangedValues(m_tag.get(), array, 0, 0, QStringLiteral("test"), mode), expected.size());
    QCOMPARE(updateTexts(), expected);
    // In the row without updates the tag holds a NaN at index 1, so writing a NaN there is no
    // change.
    if (expected.isEmpty())
        QCOMPARE(jvl::UpdateValue(m_tag.get(), qQNaN(), 1), 0);  // the one-value form alike
}

QTEST_GUILESS_MAIN(tst_ChangedValues)

#include "tst_changedvalues.moc"
