/*
 * Runs tables of cases through the look-ups that read settings out of argument lists. DefaultValue
 * returns the text after "key=" in the first entry that has it, or else the fallback;
 * DefaultValueList collects the text from every such entry; Contains is a plain substring test.
 * The first and last of these accept several kinds of list, so their tests send each row through
 * the overloads in turn and expect the same answer from them.
 */
#include <QtTest/QtTest>

#include <jorvlib/smath.h>

using jvl::algo::smath;

Q_DECLARE_METATYPE(QList<QVariant>)

// Argument look-ups: key=value words and switches in plug-in argument lists.
class tst_Smath : public QObject
{
    Q_OBJECT

private slots:
    void defaultValue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QVariant>("fallback");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QVariant>("expected");

        // The fallback differs from the value expected of each hit, so a miss can't pass for a
        // hit.
        const QVariant x(QStringLiteral("x"));
        QTest::newRow("hit") << "PREFIX" << QStringList{"PREFIX=Line1"} << x << false << QVariant("Line1");
        QTest::newRow("case differs") << "PREFIX" << QStringList{"prefix=Line1"} << x << false << x;
        QTest::newRow("ignore case keeps value's case")
            << "PREFIX" << QStringList{"prefix=Line1"} << x << true << QVariant("Line1");
        QTest::newRow("ignore case, lower-case key")
            << "prefix" << QStringList{"PREFIX=Line1"} << x << true << QVariant("Line1");
        QTest::newRow("blanks in entry") << "RUN" << QStringList{"RUN = 1"} << x << false << QVariant("1");
        QTest::newRow("blanks in key") << " R UN " << QStringList{"RUN=1"} << x << false << QVariant("1");
        // The search is for "RUN=" at any position in the entry, not just at its start, so NORUN=1
        // is a hit. Key names that end in another key's name therefore collide.
        QTest::newRow("key inside a longer word") << "RUN" << QStringList{"NORUN=1"} << x << false << QVariant("1");
        // Finding the key is what counts: the result is the empty text and not the fallback.
        QTest::newRow("empty value is no miss") << "A" << QStringList{"A="} << x << false << QVariant("");
        QTest::newRow("first hit wins") << "A" << QStringList{"A=1", "A=2"} << x << false << QVariant("1");
        // A key that already ends in an equals sign gets no second one.
        QTest::newRow("key with equals sign") << "RUN=" << QStringList{"RUN=5"} << x << false << QVariant("5");
        // The search text is "A=B=". The entry "A=B" does not contain it and is passed over;
        // "A=B=c" does and gives c.
        QTest::newRow("key A=B becomes A=B=") << "A=B" << QStringList{"A=B", "A=B=c"} << x << false << QVariant("c");
        // A bare word has no equals sign, so it can't match here; Contains is the look-up that
        // finds switches.
        QTest::newRow("switch without value") << "RUN" << QStringList{"RUN"} << x << false << x;
        // Only the equals sign that belongs to the key is cut off; later ones stay in the value.
        QTest::newRow("value keeps its equals signs")
            << "DEST" << QStringList{"DEST=a=b"} << x << false << QVariant("a=b");
        QTest::newRow("empty list gives default of any type")
            << "N" << QStringList{} << QVariant(42) << false << QVariant(42);
        QTest::newRow("invalid default") << "N" << QStringList{"M=1"} << QVariant() << false << QVariant();
    }
    void defaultValue()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, list);
        QFETCH(QVariant, fallback);
        QFETCH(bool, ignoreCase);
        QFETCH(QVariant, expected);

        const QVariant fromStrings = smath::DefaultValue(key, list, fallback, ignoreCase);
        QCOMPARE(fromStrings, expected);
        // Comparing two QVariants may convert between types, so the types are checked on their
        // own. The fallback 42 must come back as a number, not as text.
        QCOMPARE(fromStrings.type(), expected.type());

        QList<QVariant> variants;
        jvl::JorvVArray array;
        for (const QString &s : list) {
            variants.append(s);
            array.append(s);
        }
        QCOMPARE(smath::DefaultValue(key, variants, fallback, ignoreCase), expected);
        QCOMPARE(smath::DefaultValue(key, array, fallback, ignoreCase), expected);
        // A single value is treated as a list of one entry, so only rows with one entry can be
        // sent this way.
        if (list.size() == 1)
            QCOMPARE(smath::DefaultValue(key, QVariant(list.first()), fallback, ignoreCase), expected);
    }

    void defaultValueReadsNonTextElements()
    {
        jvl::JorvVArray array;
        // A number that is not a key=value word must be passed over without ending the search.
        array.append(QVariant(12));
        array.append(QVariant(QStringLiteral("PERIOD=250")));
        QCOMPARE(smath::DefaultValue("PERIOD", array, QVariant(100), false).toInt(), 250);
    }

    void defaultValueList_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("every hit in order") << "A" << QStringList{"A=1", "B=0", "A=2"} << false << QStringList{"1", "2"};
        QTest::newRow("none") << "C" << QStringList{"A=1"} << false << QStringList{};
        // Blanks are removed here too: "dest = h2:4802" gives h2:4802.
        QTest::newRow("ignore case") << "dest" << QStringList{"DEST=h1:4801", "dest = h2:4802"} << true
                                     << QStringList{"h1:4801", "h2:4802"};
        QTest::newRow("case-sensitive") << "dest" << QStringList{"DEST=h1:4801", "dest=h2"} << false
                                        << QStringList{"h2"};
    }
    void defaultValueList()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, list);
        QFETCH(bool, ignoreCase);
        QFETCH(QStringList, expected);
        QCOMPARE(smath::DefaultValueList(key, list, ignoreCase), expected);
    }

    void contains_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<bool>("expected");
        QTest::newRow("substring") << "prefix=" << QVariant("PM1 prefix=PM1") << false << true;
        QTest::newRow("case differs") << "--MT" << QVariant("--mt") << false << false;
        QTest::newRow("ignore case") << "--MT" << QVariant("--mt") << true << true;
        // Unlike the key look-up, blanks are ordinary characters here and must match.
        QTest::newRow("blanks count") << "a b" << QVariant("xa by") << false << true;
        QTest::newRow("blanks are not removed") << "a b" << QVariant("ab") << false << false;
        // QString itself finds an empty text in any string, so this case needs an answer of its
        // own.
        QTest::newRow("empty text") << "" << QVariant("abc") << false << false;
        QTest::newRow("invalid value") << "a" << QVariant() << false << false;
        QTest::newRow("empty value") << "a" << QVariant("") << false << false;
        // The value is compared in its text form, "123", which contains a 2.
        QTest::newRow("number as text") << "2" << QVariant(123) << false << true;
    }
    void contains()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        QFETCH(bool, ignoreCase);
        QFETCH(bool, expected);
        QCOMPARE(smath::Contains(text, value, ignoreCase), expected);
        // The element in front matches no row's text, so a hit has to come from the second element
        // and the search must go past the first.
        QCOMPARE(smath::Contains(text, QList<QVariant>{QVariant("zzz"), value}, ignoreCase), expected);
        QCOMPARE(smath::Contains(text, QStringList{"zzz", value.toString()}, ignoreCase), expected);
    }

    void containsInEmptyList()
    {
        // With no element to look at, the answer is false for both list types.
        QVERIFY(!smath::Contains("a", QStringList{}, false));
        QVERIFY(!smath::Contains("a", QList<QVariant>{}, true));
    }
};

QTEST_GUILESS_MAIN(tst_Smath)
#include "tst_smath.moc"
