// Changed-value publication of typed arrays against a real publication, the
// log texts of arrays and values, the conversions, fills and initial values.

#include <arraypublication.h>
#include <arraytexts.h>

#include <QtTest>

using namespace cdcontrol;

namespace {

// Records every update that reaches the publication's store.
class RecordingPublication : public jvl::Publication
{
public:
    explicit RecordingPublication(const QString &name)
        : jvl::Publication(nullptr, name, UserDataProperty())
    {
    }
    // Copies each batch into a record, with its start index and updater, so a test can check how
    // many updates were sent as well as their contents.
    void UserUpdateComplete(JorvVArray &values, int index, QVariant userData) override
    {
        updates.append(Received{values, index, userData});
    }
    struct Received
    {
        // Held by value because the callback only gets a reference to the batch.
        JorvVArray values;
        int index;
        QVariant updater;
    };
    // Tests clear this after the initial Update where they go on to count or index the records
    // from the start, so entry 0 is then the first batch sent by UpdateChangedValues.
    QVector<Received> updates;
};

// Each element keeps the type it was written with: 1.0 becomes a Double variant and false a Bool.
// Tests that check the type of a published value depend on this.
JorvVArray variants(std::initializer_list<QVariant> values)
{
    JorvVArray out;
    for (const QVariant &v : values)
        out.append(v);
    return out;
}

} // namespace

class TestCdArrayPublication : public QObject
{
    Q_OBJECT

private slots:
    void changedValues_data();
    void changedValues();
    void countLimitedByPublication();
    void updaterPassedOn();
    void dateTimeAndBoolArrays();
    void arrayText_data();
    void arrayText();
    void valueTexts();
    void conversions();
    void fills();
    void initialValues();
};

void TestCdArrayPublication::changedValues_data()
{
    QTest::addColumn<DoubleArray>("values");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("mode");
    // The total number of values sent, not the number of updates. The indexes and counts columns
    // hold one entry per update: its start in the publication and its length.
    QTest::addColumn<int>("sent");
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QList<int>>("counts");

    // Against the stored 1, 2, 3, 4 this differs at index 1 (5 for 2) and index 3 (6 for 4), while
    // the 3 between them is equal. The two modes therefore give different results.
    const DoubleArray changed{1, 5, 3, 6};
    // The window reaches from the first to the last changed value, index 1 to 3, so one update
    // carries three values.
    QTest::newRow("window") << changed << 0 << int(jvl::ChangedWindow) << 3 << QList<int>{1} << QList<int>{3};
    // Each run of adjacent changed values is an update of its own, here two updates with one value
    // each.
    QTest::newRow("runs") << changed << 0 << int(jvl::ChangedRuns) << 2 << QList<int>{1, 3} << QList<int>{1, 1};
    QTest::newRow("unchanged") << DoubleArray{1, 2, 3, 4} << 0 << int(jvl::ChangedWindow) << 0 << QList<int>{}
                               << QList<int>{};
    QTest::newRow("unchanged runs") << DoubleArray{1, 2, 3, 4} << 0 << int(jvl::ChangedRuns) << 0 << QList<int>{}
                                    << QList<int>{};
    // The 3 equals the stored value at index 2 and the 9 differs from the 4 at index 3. The
    // update's index counts from the start of the publication, not of the array, hence 3 and not
    // 1.
    QTest::newRow("at index") << DoubleArray{3, 9} << 2 << int(jvl::ChangedWindow) << 1 << QList<int>{3}
                              << QList<int>{1};
    // Index 0 is a run of its own and indexes 2 and 3 form the second. That run is still open when
    // the array ends and must be sent all the same.
    QTest::newRow("last run at end") << DoubleArray{7, 2, 8, 9} << 0 << int(jvl::ChangedRuns) << 3
                                     << QList<int>{0, 2} << QList<int>{1, 2};
}

void TestCdArrayPublication::changedValues()
{
    QFETCH(DoubleArray, values);
    QFETCH(int, index);
    QFETCH(int, mode);
    QFETCH(int, sent);
    QFETCH(QList<int>, indexes);
    QFETCH(QList<int>, counts);

    RecordingPublication pub(QStringLiteral("engine.test.changed"));
    JorvVArray initial = variants({1.0, 2.0, 3.0, 4.0});
    // Fills the store that the comparison reads. The clear that follows leaves only what
    // UpdateChangedValues sends.
    pub.Update(initial, 0);
    pub.updates.clear();

    // The count of 0 stands for the whole array.
    QCOMPARE(jvl::UpdateChangedValues(&pub, values, index, 0, QVariant(), mode), sent);
    // A failed QCOMPARE leaves the test function, so the loop below doesn't index past the
    // recorded updates.
    QCOMPARE(pub.updates.size(), indexes.size());
    for (int i = 0; i < indexes.size(); ++i) {
        QCOMPARE(pub.updates.at(i).index, indexes.at(i));
        QCOMPARE(pub.updates.at(i).values.size(), counts.at(i));
        for (int k = 0; k < counts.at(i); ++k)
            QCOMPARE(pub.updates.at(i).values.at(k).toDouble(), values.at(indexes.at(i) - index + k));
    }
    JorvVArray now;
    // Reads the store back from index 0. Changed or not, the values must now be there from index
    // on, whichever mode sent them.
    pub.RequestData(now, 0, 0);
    for (int k = 0; k < values.size(); ++k)
        QCOMPARE(now.at(index + k).toDouble(), values.at(k));
    // The window case sends unchanged values between changed ones, too.
    if (QByteArray(QTest::currentDataTag()) == "window")
        QCOMPARE(pub.updates.at(0).values.at(1).toDouble(), 3.0);
}

void TestCdArrayPublication::countLimitedByPublication()
{
    RecordingPublication pub(QStringLiteral("engine.test.limited"));
    JorvVArray initial = variants({0.0, 0.0, 0.0});
    pub.Update(initial, 0);
    pub.updates.clear();

    // Five values meet three stored ones, so only 1, 2 and 3 are compared and sent, and the return
    // value is 3.
    QCOMPARE(jvl::UpdateChangedValues(&pub, DoubleArray{1, 2, 3, 4, 5}, 0, 0), 3);
    QCOMPARE(pub.updates.size(), 1);
    QCOMPARE(pub.updates.at(0).values.size(), 3);
    // The update must not make the publication grow.
    QCOMPARE(pub.getCount(), 3);
    // Nothing fits behind the stored values, and a null publication sends nothing.
    QCOMPARE(jvl::UpdateChangedValues(&pub, DoubleArray{1}, 3, 0), 0);
    QCOMPARE(jvl::UpdateChangedValues(nullptr, DoubleArray{1}, 0, 0), 0);
    // An explicit count shorter than the array limits the comparison.
    QCOMPARE(jvl::UpdateChangedValues(&pub, DoubleArray{7, 8, 9}, 0, 2), 2);
    JorvVArray now;
    pub.RequestData(now, 0, 0);
    // Still the 3 from the first call: with a count of 2 the 9 was neither compared nor sent.
    QCOMPARE(now.at(2).toDouble(), 3.0);
}

void TestCdArrayPublication::updaterPassedOn()
{
    RecordingPublication pub(QStringLiteral("engine.test.updater"));
    JorvVArray initial = variants({0.0, 0.0});
    pub.Update(initial, 0);
    pub.updates.clear();
    // Only the first value differs from the stored zeros, which is enough for one update to carry
    // the updater.
    jvl::UpdateChangedValues(&pub, DoubleArray{1, 0}, 0, 0, QStringLiteral("publisher"));
    QCOMPARE(pub.updates.at(0).updater.toString(), QStringLiteral("publisher"));
    // Without a plug-in the null updater becomes an empty name.
    jvl::UpdateChangedValues(&pub, DoubleArray{2, 0}, 0, 0);
    // The type is checked as well as the text, because an invalid variant would also convert to an
    // empty string.
    QCOMPARE(pub.updates.at(1).updater.type(), QVariant::String);
    QCOMPARE(pub.updates.at(1).updater.toString(), QString());
}

void TestCdArrayPublication::dateTimeAndBoolArrays()
{
    RecordingPublication times(QStringLiteral("engine.test.times"));
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1000000);
    // One valid time and one invalid one, so that a valid time arriving over an invalid one has to
    // count as a change.
    JorvVArray initial = variants({t0, QDateTime()});
    times.Update(initial, 0);
    times.updates.clear();
    // The first t0 equals the stored time; the second replaces the invalid one. One value is sent,
    // at index 1.
    QCOMPARE(jvl::UpdateChangedValues(&times, DateTimeArray{t0, t0}, 0, 0), 1);
    QCOMPARE(times.updates.at(0).index, 1);
    QCOMPARE(times.updates.at(0).values.at(0).toDateTime(), t0);

    RecordingPublication flags(QStringLiteral("engine.test.flags"));
    JorvVArray falses = variants({false, false, false});
    flags.Update(falses, 0);
    QCOMPARE(jvl::UpdateChangedValues(&flags, BoolArray{false, true, false}, 0, 0), 1);
    // The records were not cleared here, so the batch is taken from the end. A bool array must
    // arrive as Bool variants, not as numbers.
    QCOMPARE(flags.updates.last().values.at(0).type(), QVariant::Bool);
    QCOMPARE(jvl::UpdateChangedValues(&flags, IntArray{0, 1, 0}, 0, 0), 0);  // 1 == true
}

void TestCdArrayPublication::arrayText_data()
{
    QTest::addColumn<DoubleArray>("values");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("verbose");
    QTest::addColumn<int>("topLevel");
    QTest::addColumn<QByteArray>("text");

    // Longer than both the 4 and the 10 values that the lower levels show, so each cut can be told
    // from the full text.
    DoubleArray twenty;
    for (int i = 0; i < 20; ++i)
        twenty.append(i);
    QTest::newRow("three") << DoubleArray{1.5, 2, 3.25} << 0 << 2 << 3 << QByteArray("[0-2]: (1.5, 2, 3.25)");
    // At the text's own level, four values are shown. The label covers the shown values, 0 to 3,
    // and not all six; the dots mark the rest.
    QTest::newRow("cut to 4") << DoubleArray{1.5, 2, 3.25, 4, 5, 6} << 0 << 2 << 3
                              << QByteArray("[0-3]: (1.5, 2, 3.25, 4, ...)");
    // A single value has no range in its label and no parentheses.
    QTest::newRow("one") << DoubleArray{7} << 5 << 2 << 3 << QByteArray("[5]: 7");
    QTest::newRow("none") << DoubleArray{} << 0 << 2 << 3 << QByteArray("[???]: ");
    // Verbosity 1 is below the level 2 that arrayText() passes, so the text is empty, without even
    // a label.
    QTest::newRow("below level") << DoubleArray{1} << 0 << 1 << 3 << QByteArray();
    // A negative index gives an empty text even at top level, where values would otherwise be
    // shown in full.
    QTest::newRow("negative index") << DoubleArray{1} << -1 << 3 << 3 << QByteArray();
    QTest::newRow("20 at level") << twenty << 0 << 2 << 4 << QByteArray("[0-3]: (0, 1, 2, 3, ...)");
    // One level above the text's own, ten values are shown as long as the top level is not
    // reached.
    QTest::newRow("20 at level + 1")
        << twenty << 0 << 3 << 4 << QByteArray("[0-9]: (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, ...)");
    // The same verbosity of 3 as in the row before, but the top level is now 3 as well, and that
    // lifts the limit.
    QTest::newRow("20 at top level")
        << twenty << 0 << 3 << 3
        << QByteArray("[0-19]: (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19)");
    QTest::newRow("labels from index") << DoubleArray{1, 2} << 10 << 4 << 3 << QByteArray("[10-11]: (1, 2)");
}

void TestCdArrayPublication::arrayText()
{
    QFETCH(DoubleArray, values);
    QFETCH(int, index);
    QFETCH(int, verbose);
    QFETCH(int, topLevel);
    QFETCH(QByteArray, text);
    // The fixed 2 is the level of the text. The verbose column is measured against it and against
    // topLevel.
    QCOMPARE(DoubleArray2Local8(values, index, verbose, 2, topLevel), text);
}

void TestCdArrayPublication::valueTexts()
{
    QCOMPARE(IntArray2Local8(IntArray{3, 4}, 0, 1, 1, 3), QByteArray("[0-1]: (3, 4)"));
    QCOMPARE(BoolArray2Local8(BoolArray{true, false}, 0, 1, 1, 3), QByteArray("[0-1]: (true, false)"));
    const QDateTime t = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
    // The expected text is built through QVariant, so the test doesn't fix a date format of its
    // own.
    QCOMPARE(DateTimeArray2Local8(DateTimeArray{t}, 0, 1, 1, 3),
             QByteArray("[0]: ") + QVariant(t).toString().toLocal8Bit());
    QCOMPARE(Double2Local8(2.5, 0, 2, 2), QByteArray("[0]: 2.5"));
    // Verbosity 1 against level 2 gives nothing, as for arrays.
    QCOMPARE(Double2Local8(2.5, 0, 1, 2), QByteArray());
    QCOMPARE(Int2Local8(-3, 4, 1, 1), QByteArray("[4]: -3"));
    QCOMPARE(Bool2Local8(true, 0, 1, 1), QByteArray("[0]: true"));
}

void TestCdArrayPublication::conversions()
{
    DoubleArray d;
    // Text that is no number becomes 0.0 and keeps its place, so later values don't move up. The
    // int 2 is converted to 2.0.
    JorvVArray2DoubleArray(variants({QStringLiteral("abc"), 2, 2.5}), d);
    QCOMPARE(d, DoubleArray({0.0, 2.0, 2.5}));

    JorvVArray v;
    DoubleArray2JorvVArray(DoubleArray{1.5, -2}, v);
    QCOMPARE(v.size(), 2);
    QCOMPARE(v.at(0).type(), QVariant::Double);
    QCOMPARE(v.at(1).toDouble(), -2.0);

    const QDateTime t = QDateTime::fromMSecsSinceEpoch(5000);
    DateTimeArray times;
    JorvVArray2DateTimeArray(variants({t, QStringLiteral("no date")}), times);
    QCOMPARE(times.size(), 2);
    QCOMPARE(times.at(0), t);
    // The unreadable date stays in the array as an invalid time, which is why the size above is
    // still 2.
    QVERIFY(!times.at(1).isValid());
}

void TestCdArrayPublication::fills()
{
    DoubleArray d{1, 2};
    // With a count, the array is resized from 2 to 4 and the old values are overwritten too.
    jvl::FillArray(d, 4, 0.5);
    QCOMPARE(d, DoubleArray({0.5, 0.5, 0.5, 0.5}));
    // Without a count, the size of 4 is kept and only the values change.
    jvl::FillArray(d, 7.0);
    QCOMPARE(d, DoubleArray({7.0, 7.0, 7.0, 7.0}));

    StringArray texts;
    jvl::FillArray(texts, 2, QStringLiteral("x"));
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.at(1), QStringLiteral("x"));

    JorvVArray numbers;
    jvl::FillArray(numbers, 3, quint64(9));
    QCOMPARE(numbers.size(), 3);
    // The variants must keep the unsigned 64-bit type of the fill value.
    QCOMPARE(numbers.at(2).type(), QVariant::ULongLong);
    QCOMPARE(numbers.at(2).toULongLong(), quint64(9));
}

void TestCdArrayPublication::initialValues()
{
    JorvVArray values;
    UserDataProperty property;
    // The size is rows times columns, here 0 * 1, so no values are made, while the property is
    // still filled in. The given type 7 is taken as it is.
    jvl::InitPublicationValue(values, QDateTime(), property, QStringLiteral("times"), 0, 1, true, 7);
    QCOMPARE(property.rows, 0);
    QCOMPARE(property.columns, 1);
    QCOMPARE(property.description, QStringLiteral("times"));
    QVERIFY(property.global);
    QCOMPARE(property.type, 7);
    QVERIFY(values.isEmpty());

    // 2 * 3 gives six values. A type of 0 is replaced by the type of the initial value, ULongLong.
    // The property is used again on purpose: the 7 and the global flag from the first call must
    // both be overwritten.
    jvl::InitPublicationValue(values, quint64(1), property, QStringLiteral("reel"), 2, 3, false, 0);
    QCOMPARE(values.size(), 6);
    QCOMPARE(values.at(5).toULongLong(), quint64(1));
    QCOMPARE(property.type, int(QVariant::ULongLong));
    QVERIFY(!property.global);
}

QTEST_GUILESS_MAIN(TestCdArrayPublication)
#include "tst_cdarraypublication.moc"
