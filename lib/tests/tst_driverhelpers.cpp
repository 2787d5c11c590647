// The helpers every driver shares: change-only updates of bridge publications, the
// parameter look-up, the tag preparation routines and the element conversions.
#include <jorvcore/plugins/plugininterface.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/heldwords.h>
#include <jorvlib/jorvdbthread3.h>
#include <jorvlib/tagpreparation.h>
#include <jorvtestsupport/cloudtags.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cmath>
#include <limits>
#include <memory>

using jvl::BridgePublication;
using jvl::vtype3::DBS_Exchange;
using jvl::vtype3::JorvDBThread3;

namespace {

typedef QList<QPair<int, QVariantList>> Updates;

QVariantList ints(std::initializer_list<int> xs)
{
    QVariantList out;
    for (int x : xs)
        out << x;
    return out;
}

} // namespace

class tst_DriverHelpers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void updateChanged_data();
    void updateChanged();
    void updateChangedElementForms_data();
    void updateChangedElementForms();
    void updateValue();
    void nullUserDataBecomesPluginName();
    void getParameterValue_data();
    void getParameterValue();
    void parameterTextAndFlag_data();
    void parameterTextAndFlag();
    void initTagProperty_data();
    void initTagProperty();
    void fills();
    void arrayLogText_data();
    void arrayLogText();
    void elementConversions_data();
    void elementConversions();
    void floatRange_data();
    void floatRange();
    void bitPatterns_data();
    void bitPatterns();
    void wireFields_data();
    void wireFields();
    void heldWithin_data();
    void heldWithin();

private:
    // A tag "<prefix>.Tag" holding `values`; storing (value action 1) or keeping none (3).
    BridgePublication *tag(const QVariantList &values, bool keepsValues, jvl::PluginInterface *plugin = nullptr)
    {
        const QString prefix = QStringLiteral("T%1").arg(++m_count);
        m_db.reset(new JorvDBThread3(m_dir.filePath(prefix + QStringLiteral(".test.db")), QString(),
                                     QString(), QString(), QStringLiteral("QSQLITE")));
        JorvVArray initial = jvl::test::ToArray(values);
        UserDataProperty property(QStringLiteral("test"), initial.size(), 1, initial.value(0).userType(), true);
        m_tag.reset(new BridgePublication(
            plugin, m_db.get(), QStringLiteral(".Tag"), property, initial, true, keepsValues, prefix,
            keepsValues ? DBS_Exchange::PropertyKeep : DBS_Exchange::PropertyKeepRenewValues,
            keepsValues ? DBS_Exchange::ValueKeep : DBS_Exchange::ValueDiscard));
        m_spy.reset(new QSignalSpy(m_tag.get(), &jvl::Publication::NotifyUpdatePluginsSignal));
        return m_tag.get();
    }
    Updates updates() const
    {
        Updates out;
        for (const QList<QVariant> &call : *m_spy)
            out << qMakePair(call.at(3).toInt(), jvl::test::ToList(call.at(2).value<JorvVArray>()));
        return out;
    }
    QVariantList stored() const
    {
        JorvVArray values;
        m_tag->RequestData(values, 0, 0);
        return jvl::test::ToList(values);
    }

    QTemporaryDir m_dir;
    int m_count = 0;
    std::unique_ptr<JorvDBThread3> m_db;
    std::unique_ptr<BridgePublication> m_tag;
    std::unique_ptr<QSignalSpy> m_spy;
};

void tst_DriverHelpers::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_DriverHelpers::cleanup()
{
    m_spy.reset();
    m_tag.reset();
    m_db.reset();
}

void tst_DriverHelpers::updateChanged_data()
{
    QTest::addColumn<bool>("keepsValues");
    QTest::addColumn<QVariantList>("newValues");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("mode");
    QTest::addColumn<Updates>("expected");
    QTest::addColumn<int>("result");
    QTest::addColumn<QVariantList>("after");

    // The tag holds 1 2 3 4 5.
    QTest::newRow("nothing changed") << true << ints({1, 2, 3, 4, 5}) << 0 << 0 << 2 << Updates() << 0
                                     << ints({1, 2, 3, 4, 5});
    QTest::newRow("runs, mode 3") << true << ints({1, 9, 3, 8, 5}) << 0 << 0 << 3
                                  << Updates{{1, ints({9})}, {3, ints({8})}} << 2 << ints({1, 9, 3, 8, 5});
    QTest::newRow("span, mode 2") << true << ints({1, 9, 3, 8, 5}) << 0 << 0 << 2
                                  << Updates{{1, ints({9, 3, 8})}} << 3 << ints({1, 9, 3, 8, 5});
    QTest::newRow("run at the end, mode 3") << true << ints({1, 2, 3, 7, 7}) << 0 << 0 << 3
                                            << Updates{{3, ints({7, 7})}} << 2 << ints({1, 2, 3, 7, 7});
    QTest::newRow("start index") << true << ints({7, 4, 9}) << 2 << 0 << 3
                                 << Updates{{2, ints({7})}, {4, ints({9})}} << 2 << ints({1, 2, 7, 4, 9});
    QTest::newRow("count limits the compare") << true << ints({9, 9, 9}) << 0 << 2 << 2
                                              << Updates{{0, ints({9, 9})}} << 2 << ints({9, 9, 3, 4, 5});
    QTest::newRow("count beyond the values") << true << ints({1, 7}) << 0 << 10 << 2
                                             << Updates{{1, ints({7})}} << 1 << ints({1, 7, 3, 4, 5});
    QTest::newRow("more values than the tag holds") << true << ints({1, 2, 3, 4, 5, 6}) << 0 << 0 << 2
                                                    << Updates() << 0 << ints({1, 2, 3, 4, 5});
    QTest::newRow("tag keeping no values takes them all") << false << ints({1, 2, 3, 4, 5, 6}) << 0 << 0 << 2
                                                          << Updates{{5, ints({6})}} << 1
                                                          << ints({1, 2, 3, 4, 5, 6});
    QTest::newRow("index beyond the tag") << true << ints({1}) << 5 << 0 << 2 << Updates() << 0
                                          << ints({1, 2, 3, 4, 5});
    QTest::newRow("negative index") << false << ints({1}) << -1 << 0 << 2 << Updates() << 0
                                    << ints({1, 2, 3, 4, 5});
}

void tst_DriverHelpers::updateChanged()
{
    QFETCH(bool, keepsValues);
    QFETCH(QVariantList, newValues);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(int, mode);
    QFETCH(Updates, expected);

    BridgePublication *t = tag(ints({1, 2, 3, 4, 5}), keepsValues);
    m_spy->clear();
    jvl::JorvIntArray values;
    for (const QVariant &v : newValues)
        values.append(v.toInt());
    QTEST(t->UpdateChanged(values, index, count, QVariant(QStringLiteral("me")), mode), "result");
    QCOMPARE(updates(), expected);
    QTEST(stored(), "after");
}

void tst_DriverHelpers::updateChangedElementForms_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QVariantList>("initial");
    QTest::addColumn<QVariantList>("newValues");
    QTest::addColumn<Updates>("expected");

    // The seven forms the actuator drivers publish with, and the unsigned array.
    QTest::newRow("value") << QByteArray("value") << QVariantList{1, QStringLiteral("x")}
                           << QVariantList{2, QStringLiteral("x")} << Updates{{0, QVariantList{2}}};
    QTest::newRow("int") << QByteArray("int") << ints({4, 5, 6}) << ints({4, 5, 7})
                         << Updates{{2, ints({7})}};
    QTest::newRow("double") << QByteArray("double") << QVariantList{1.5, 2.5} << QVariantList{1.5, 2.75}
                            << Updates{{1, QVariantList{2.75}}};
    QTest::newRow("bool") << QByteArray("bool") << QVariantList{false, false, false}
                          << QVariantList{true, false, true} << Updates{{0, QVariantList{true, false, true}}};
    QTest::newRow("text") << QByteArray("text") << QVariantList{QStringLiteral("1:1"), QStringLiteral("2:1")}
                          << QVariantList{QStringLiteral("1:1"), QStringLiteral("3:1")}
                          << Updates{{1, QVariantList{QStringLiteral("3:1")}}};
    QTest::newRow("single int") << QByteArray("single int") << ints({3}) << ints({4}) << Updates{{0, ints({4})}};
    QTest::newRow("single int, unchanged") << QByteArray("single int") << ints({3}) << ints({3}) << Updates();
    QTest::newRow("single bool") << QByteArray("single bool") << QVariantList{true} << QVariantList{false}
                                 << Updates{{0, QVariantList{false}}};
    QTest::newRow("single bool, unchanged") << QByteArray("single bool") << QVariantList{true}
                                            << QVariantList{true} << Updates();
    QTest::newRow("unsigned") << QByteArray("unsigned") << QVariantList{0u, 7u} << QVariantList{0u, 0x80000000u}
                              << Updates{{1, QVariantList{0x80000000u}}};
    // Register words go out as ints, so an int image compares equal word by word.
    QTest::newRow("words") << QByteArray("words") << ints({1, 2, 3}) << ints({1, 65535, 3})
                           << Updates{{1, ints({65535})}};
    QTest::newRow("words, unchanged") << QByteArray("words") << ints({1, 2}) << ints({1, 2}) << Updates();
    QTest::newRow("single unsigned") << QByteArray("single unsigned") << QVariantList{1u} << QVariantList{0x40u}
                                     << Updates{{0, QVariantList{0x40u}}};
    QTest::newRow("single double") << QByteArray("single double") << QVariantList{0.5} << QVariantList{0.25}
                                   << Updates{{0, QVariantList{0.25}}};
    QTest::newRow("single double, unchanged") << QByteArray("single double") << QVariantList{0.5}
                                              << QVariantList{0.5} << Updates();
    QTest::newRow("single text") << QByteArray("single text") << QVariantList{QStringLiteral("a")}
                                 << QVariantList{QStringLiteral("b")} << Updates{{0, QVariantList{QStringLiteral("b")}}};
    QTest::newRow("single text literal") << QByteArray("single literal") << QVariantList{QStringLiteral("a")}
                                         << QVariantList{QStringLiteral("lit")}
                                         << Updates{{0, QVariantList{QStringLiteral("lit")}}};
    QTest::newRow("single word") << QByteArray("single word") << ints({5}) << ints({40000})
                                 << Updates{{0, ints({40000})}};
    QTest::newRow("single word, unchanged") << QByteArray("single word") << ints({5}) << ints({5}) << Updates();
}

void tst_DriverHelpers::updateChangedElementForms()
{
    QFETCH(QByteArray, form);
    QFETCH(QVariantList, initial);
    QFETCH(QVariantList, newValues);
    QFETCH(Updates, expected);

    BridgePublication *t = tag(initial, false);
    m_spy->clear();
    const QVariant me(QStringLiteral("me"));
    int result = 0;
    if (form == "int") {
        jvl::JorvIntArray a;
        for (const QVariant &v : newValues)
            a.append(v.toInt());
        result = t->UpdateChanged(a, 0, 0, me, 2);
    } else if (form == "double") {
        jvl::JorvDoubleArray a;
        for (const QVariant &v : newValues)
            a.append(v.toDouble());
        result = t->UpdateChanged(a, 0, 0, me, 2);
    } else if (form == "bool") {
        jvl::JorvBoolArray a;
        for (const QVariant &v : newValues)
            a.append(v.toBool());
        result = t->UpdateChanged(a, 0, 0, me, 2);
    } else if (form == "unsigned") {
        jvl::JorvUIntArray a;
        for (const QVariant &v : newValues)
            a.append(v.toUInt());
        result = t->UpdateChanged(a, 0, 0, me, 2);
    } else if (form == "words") {
        jvl::JorvWordArray a;
        for (const QVariant &v : newValues)
            a.append(quint16(v.toUInt()));
        result = t->UpdateChanged(a, 0, 0, me, 2);
    } else if (form == "single unsigned") {
        result = t->UpdateChanged(newValues.at(0).toUInt(), 0, me);
    } else if (form == "single double") {
        result = t->UpdateChanged(newValues.at(0).toDouble(), 0, me);
    } else if (form == "single text") {
        result = t->UpdateChanged(newValues.at(0).toString(), 0, me);
    } else if (form == "single literal") {
        result = t->UpdateChanged("lit", 0, me);
    } else if (form == "single word") {
        result = t->UpdateChanged(quint16(newValues.at(0).toUInt()), 0, me);
    } else if (form == "text") {
        JorvStringArray a;
        for (const QVariant &v : newValues)
            a.append(v.toString());
        result = t->UpdateChanged(a, 0, 0, me, 2);
    } else if (form == "single int") {
        result = t->UpdateChanged(newValues.at(0).toInt(), 0, me);
    } else if (form == "single bool") {
        result = t->UpdateChanged(newValues.at(0).toBool(), 0, me);
    } else {
        result = t->UpdateChanged(jvl::test::ToArray(newValues), 0, 0, me, 2);
    }
    int sent = 0;
    for (const auto &update : expected)
        sent += update.second.size();
    QCOMPARE(result, sent);  // what Update returns: the values it took
    QCOMPARE(updates(), expected);
    for (const QList<QVariant> &call : *m_spy)
        QCOMPARE(call.at(5), me);
    QCOMPARE(stored(), newValues);
}

void tst_DriverHelpers::updateValue()
{
    BridgePublication *t = tag(QVariantList{0u}, false);
    m_spy->clear();
    QCOMPARE(t->UpdateValue(5u, 0, QStringLiteral("publisher")), 1);
    QCOMPARE(t->UpdateValue(5u, 0, QStringLiteral("publisher")), 0);  // the same twice: once
    QCOMPARE(m_spy->count(), 1);
    // Never fills a position that holds nothing.
    QCOMPARE(t->UpdateValue(5u, 1, QStringLiteral("publisher")), 0);
    QCOMPARE(t->getCount(), 1);

    t = tag(QVariantList{3}, false);
    m_spy->clear();
    QCOMPARE(t->UpdateValue(3, 0, QVariant()), 0);
    QCOMPARE(t->UpdateValue(4, 0, QVariant()), 1);
    QCOMPARE(stored(), QVariantList{4});

    t = tag(QVariantList{true}, false);
    m_spy->clear();
    QCOMPARE(t->UpdateValue(false, 0, QVariant()), 1);
    QCOMPARE(stored(), QVariantList{false});
}

void tst_DriverHelpers::nullUserDataBecomesPluginName()
{
    jvl::PluginInterface plugin(false);  // no thread of its own
    plugin.SetLocalPluginFileName(QStringLiteral("/opt/plugins/jorv3voithlvm6.so"));
    BridgePublication *t = tag(ints({1, 2}), false, &plugin);
    m_spy->clear();
    t->UpdateChanged(jvl::JorvIntArray{1, 3}, 0, 0, QVariant(QString()), 2);
    t->UpdateValue(7, 0, QVariant());
    QCOMPARE(m_spy->count(), 2);
    QCOMPARE(m_spy->at(0).at(5), QVariant(QStringLiteral("voithlvm6")));
    QCOMPARE(m_spy->at(1).at(5), QVariant(QStringLiteral("voithlvm6")));
    cleanup();
}

void tst_DriverHelpers::getParameterValue_data()
{
    QTest::addColumn<QVariantList>("parameters");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    const QVariantList args{QStringLiteral("PREFIX=TW"), QStringLiteral("LINK1=COM4,19200,N,8,1"),
                            QStringLiteral("SIM"), QStringLiteral("A=B=C"), QStringLiteral("LINK2=host:502")};
    QTest::newRow("found") << args << "PREFIX=" << QVariant(QStringLiteral("TW"));
    QTest::newRow("anywhere in the entry") << args << "INK1" << QVariant(QStringLiteral("COM4,19200,N,8,1"));
    QTest::newRow("first entry that matches") << args << "LINK" << QVariant(QStringLiteral("COM4,19200,N,8,1"));
    QTest::newRow("wildcard") << args << "LINK?=h*" << QVariant(QStringLiteral("host:502"));
    QTest::newRow("after the last equals sign") << args << "A=" << QVariant(QStringLiteral("C"));
    QTest::newRow("no equals sign: empty text") << args << "SIM" << QVariant(QStringLiteral(""));
    QTest::newRow("case-sensitive") << args << "prefix" << QVariant();
    QTest::newRow("not found") << args << "ZONES=" << QVariant();
    QTest::newRow("empty list") << QVariantList() << "PREFIX" << QVariant();
    const QVariantList two{QStringLiteral("a=1"), QStringLiteral("b=2=3")};
    QTest::newRow("last equals sign") << two << "b" << QVariant(QStringLiteral("3"));
    QTest::newRow("star matches the first") << two << "a*" << QVariant(QStringLiteral("1"));
    QTest::newRow("absent key") << two << "c" << QVariant();
    QTest::newRow("substring") << QVariantList{QStringLiteral("xA.B=C")} << "A.B" << QVariant(QStringLiteral("C"));
}

void tst_DriverHelpers::getParameterValue()
{
    QFETCH(QVariantList, parameters);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    const QVariant value = jvl::GetParameterValue(parameters, key);
    QCOMPARE(value.isValid(), expected.isValid());
    QCOMPARE(value, expected);
    if (expected.isValid())
        QVERIFY(!value.isNull() || expected.toString().isEmpty());
    // The same over a list of texts.
    QStringList texts;
    for (const QVariant &p : parameters)
        texts << p.toString();
    QCOMPARE(jvl::GetParameterValue(texts, key), value);
}

void tst_DriverHelpers::parameterTextAndFlag_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("flag");
    const QString key = QStringLiteral("A.Link.Threaded");
    QTest::newRow("true") << QStringList{"X=1", key + "=true"} << "true" << true;
    QTest::newRow("1") << QStringList{key + "=1"} << "1" << true;
    QTest::newRow("any other text") << QStringList{key + "=yes"} << "yes" << true;
    QTest::newRow("FALSE") << QStringList{key + "=FALSE"} << "FALSE" << false;
    QTest::newRow("0 with blanks") << QStringList{key + "= 0 "} << " 0 " << false;
    QTest::newRow("empty") << QStringList{key + "="} << "" << false;
    QTest::newRow("no equals sign") << QStringList{key} << "" << false;
    QTest::newRow("absent") << QStringList{"X=1"} << "" << false;
}

void tst_DriverHelpers::parameterTextAndFlag()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, text);
    QFETCH(bool, flag);
    QCOMPARE(jvl::GetParameterText(arguments, QStringLiteral("A.Link.Threaded")), text);
    QCOMPARE(jvl::GetParameterFlag(arguments, QStringLiteral("A.Link.Threaded")), flag);
}

void tst_DriverHelpers::initTagProperty_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<int>("expectedType");

    QTest::newRow("3 values, type from the value") << 1 << 3 << 0 << 3 << int(QMetaType::Int);
    QTest::newRow("given type kept") << 1 << 2 << int(QMetaType::Double) << 2 << int(QMetaType::Double);
    QTest::newRow("2 x 3 shape") << 2 << 3 << 0 << 6 << int(QMetaType::Int);
    QTest::newRow("no elements: values and type untouched") << 1 << 0 << 0 << 1 << 0;
}

void tst_DriverHelpers::initTagProperty()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, type);

    JorvVArray values{QVariant(QStringLiteral("old"))};
    UserDataProperty property;
    jvl::InitTagProperty(values, 7, property, QStringLiteral("a tag [7]"), rows, columns, true, type);
    QTEST(int(values.size()), "expectedCount");
    QTEST(property.type, "expectedType");
    QCOMPARE(property.rows, rows);
    QCOMPARE(property.columns, columns);
    QCOMPARE(property.description, QStringLiteral("a tag [7]"));
    QVERIFY(property.global);
    if (rows * columns > 0) {
        for (const QVariant &v : values)
            QCOMPARE(v, QVariant(7));
    } else {
        QCOMPARE(values.at(0), QVariant(QStringLiteral("old")));
    }

    // The other forms fill with their own type; a character string is a text.
    jvl::InitTagProperty(values, "COM4", property, QString(), 1, 2, false, 0);
    QCOMPARE(jvl::test::ToList(values), (QVariantList{QStringLiteral("COM4"), QStringLiteral("COM4")}));
    QCOMPARE(property.type, int(QMetaType::QString));
    jvl::InitTagProperty(values, false, property, QString(), 1, 1, false, 0);
    QCOMPARE(property.type, int(QMetaType::Bool));
    jvl::InitPublicationValue(values, 2.5, property, QString(), 1, 2, false, 0);
    QCOMPARE(jvl::test::ToList(values), (QVariantList{2.5, 2.5}));
    QCOMPARE(property.type, int(QMetaType::Double));
}

void tst_DriverHelpers::fills()
{
    JorvVArray values;
    jvl::FillArray(values, 300, 1.5);  // beyond the inline storage
    QCOMPARE(values.size(), 300);
    QCOMPARE(values.at(299), QVariant(1.5));
    jvl::FillArray(values, 2, quint16(65535));  // a register word becomes an int
    QCOMPARE(jvl::test::ToList(values), (QVariantList{65535, 65535}));
    QCOMPARE(values.at(0).userType(), int(QMetaType::Int));
    jvl::FillArray(values, 2, 7u);
    QCOMPARE(jvl::test::ToList(values), (QVariantList{7u, 7u}));
    jvl::FillArray(values, 2, true);
    QCOMPARE(jvl::test::ToList(values), (QVariantList{true, true}));
    jvl::FillArray(values, 1, "x");
    QCOMPARE(jvl::test::ToList(values), QVariantList{QStringLiteral("x")});
    jvl::FillVArray(values, 2, QStringLiteral("y"));
    QCOMPARE(jvl::test::ToList(values), (QVariantList{QStringLiteral("y"), QStringLiteral("y")}));
    jvl::FillArray(values, -1, 3);
    QCOMPARE(values.size(), 0);

    jvl::JorvIntArray numbers{1, 2, 3};
    jvl::FillArray(numbers, 4, 9);
    QCOMPARE(numbers, (jvl::JorvIntArray{9, 9, 9, 9}));
    JorvStringArray texts;
    jvl::FillStringArray(texts, 2, QStringLiteral("1:1"));
    QCOMPARE(texts, (JorvStringArray{QStringLiteral("1:1"), QStringLiteral("1:1")}));
}

void tst_DriverHelpers::arrayLogText_data()
{
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("text");

    const QVariantList five{5u, 6u, 7u, 8u, 9u};
    QTest::newRow("first level: four") << five << 10 << 2 << QByteArray("[10-13]: (5, 6, 7, 8, ...)");
    QTest::newRow("second level: all") << five << 10 << 3 << QByteArray("[10-14]: (5, 6, 7, 8, 9)");
    QTest::newRow("one value") << QVariantList{7u} << 4 << 3 << QByteArray("[4]: 7");
    QTest::newRow("below the first level") << five << 10 << 1 << QByteArray();
    QTest::newRow("negative start") << five << -1 << 3 << QByteArray();
    QTest::newRow("no values") << QVariantList() << 0 << 3 << QByteArray("[???]:)");
    QTest::newRow("four at the first level: all") << QVariantList{1u, 2u, 3u, 4u} << 0 << 2
                                                  << QByteArray("[0-3]: (1, 2, 3, 4)");
    QTest::newRow("large value") << QVariantList{0xFFFFFFFFu, 0u} << 0 << 3
                                 << QByteArray("[0-1]: (4294967295, 0)");
}

void tst_DriverHelpers::arrayLogText()
{
    QFETCH(QVariantList, values);
    QFETCH(int, start);
    QFETCH(int, level);
    jvl::JorvUIntArray a;
    for (const QVariant &v : values)
        a.append(v.toUInt());
    QTEST(jvl::UIntArrayLogText(a, start, level, 2, 3), "text");
}

// What one element becomes as each integer the handlers take; an invalid QVariant: refused.
// A number beyond the target's range never arrives cut or wrapped (-1 as 0xFFFF).
void tst_DriverHelpers::elementConversions_data()
{
    QTest::addColumn<QVariant>("element");
    QTest::addColumn<QVariant>("asInt");
    QTest::addColumn<QVariant>("asUInt");
    QTest::addColumn<QVariant>("asWord");
    QTest::addColumn<QVariant>("asUInt64");

    const QVariant no;
    const quint64 big = Q_UINT64_C(4294967297);
    QTest::newRow("int") << QVariant(5) << QVariant(5) << QVariant(5u) << QVariant(5) << QVariant(5u);
    QTest::newRow("-1") << QVariant(-1) << QVariant(-1) << no << no << no;
    QTest::newRow("text -1") << QVariant(QStringLiteral("-1")) << QVariant(-1) << no << no << no;
    QTest::newRow("-1 as 64 bits") << QVariant(qint64(-1)) << QVariant(-1) << no << no << no;
    QTest::newRow("uint beyond int") << QVariant(0xFFFFFFFFu) << no << QVariant(0xFFFFFFFFu) << no
                                     << QVariant(0xFFFFFFFFu);
    QTest::newRow("64 bits beyond 32") << QVariant(qint64(big)) << no << no << no << QVariant(big);
    QTest::newRow("unsigned 64 bits, all set") << QVariant(~quint64(0)) << no << no << no << QVariant(~quint64(0));
    QTest::newRow("text beyond 32 bits") << QVariant(QStringLiteral("4294967296")) << no << no << no
                                         << QVariant(Q_UINT64_C(4294967296));
    QTest::newRow("text beyond int") << QVariant(QStringLiteral("2147483648")) << no << QVariant(2147483648u) << no
                                     << QVariant(Q_UINT64_C(2147483648));
    QTest::newRow("text beyond 64 bits") << QVariant(QStringLiteral("18446744073709551616")) << no << no << no << no;
    QTest::newRow("int's least") << QVariant(qint64(-2147483648LL)) << QVariant(int(-2147483647 - 1)) << no << no << no;
    QTest::newRow("largest word") << QVariant(QStringLiteral(" 65535 ")) << QVariant(65535) << QVariant(65535u)
                                  << QVariant(65535) << QVariant(65535u);
    QTest::newRow("word + 1") << QVariant(65536) << QVariant(65536) << QVariant(65536u) << no << QVariant(65536u);
    QTest::newRow("double rounded") << QVariant(95.6) << QVariant(96) << QVariant(96u) << QVariant(96) << QVariant(96u);
    QTest::newRow("double just below 0") << QVariant(-0.6) << QVariant(-1) << no << no << no;
    QTest::newRow("huge double") << QVariant(1e300) << no << no << no << no;
    QTest::newRow("NaN") << QVariant(qQNaN()) << no << no << no << no;
    QTest::newRow("text") << QVariant(QStringLiteral("x")) << no << no << no << no;
    QTest::newRow("bool") << QVariant(true) << QVariant(1) << QVariant(1u) << QVariant(1) << QVariant(1u);
}

void tst_DriverHelpers::elementConversions()
{
    QFETCH(QVariant, element);
    QFETCH(QVariant, asInt);
    QFETCH(QVariant, asUInt);
    QFETCH(QVariant, asWord);
    QFETCH(QVariant, asUInt64);
    // *out is left alone on a refusal.
    int i = 7;
    QCOMPARE(jvl::elements::ToInt(element, &i), asInt.isValid());
    QCOMPARE(i, asInt.isValid() ? asInt.toInt() : 7);
    quint32 u = 7;
    QCOMPARE(jvl::elements::ToUInt(element, &u), asUInt.isValid());
    QCOMPARE(u, asUInt.isValid() ? asUInt.toUInt() : 7u);
    quint16 w = 7;
    QCOMPARE(jvl::elements::ToWord(element, &w), asWord.isValid());
    QCOMPARE(w, asWord.isValid() ? quint16(asWord.toUInt()) : quint16(7));
    quint64 l = 7;
    QCOMPARE(jvl::elements::ToUInt64(element, &l), asUInt64.isValid());
    QCOMPARE(l, asUInt64.isValid() ? asUInt64.toULongLong() : quint64(7));
}

void tst_DriverHelpers::floatRange_data()
{
    QTest::addColumn<QVariant>("element");
    QTest::addColumn<bool>("fits");
    const double most = double(std::numeric_limits<float>::max());
    QTest::newRow("int") << QVariant(5) << true;
    QTest::newRow("rounds") << QVariant(0.1) << true;
    QTest::newRow("float's largest") << QVariant(most) << true;
    QTest::newRow("float's least") << QVariant(-most) << true;
    QTest::newRow("text") << QVariant(QStringLiteral("-2.5")) << true;
    QTest::newRow("beyond") << QVariant(std::nextafter(most, 1e300)) << false;
    QTest::newRow("below") << QVariant(-1e39) << false;
    QTest::newRow("NaN") << QVariant(qQNaN()) << false;
    QTest::newRow("infinity") << QVariant(qInf()) << false;
    QTest::newRow("no number") << QVariant(QStringLiteral("x")) << false;
}

// A number a float field holds: finite, and never beyond float's range, where it would go out
// as an infinity.
void tst_DriverHelpers::floatRange()
{
    QFETCH(QVariant, element);
    QFETCH(bool, fits);
    double out = 7.0;
    QCOMPARE(jvl::elements::ToFloat(element, &out), fits);
    QCOMPARE(out, fits ? element.toDouble() : 7.0);
    bool number = false;
    const double d = element.toDouble(&number);
    if (number)
        QCOMPARE(jvl::elements::FitsFloat(d), fits);
}

// Masks and raw words as peers write them: a signed number of the pattern's width stands for
// its bits (-1 is every bit), an unsigned one must fit; anything else is refused, never cut.
void tst_DriverHelpers::bitPatterns_data()
{
    QTest::addColumn<QVariant>("element");
    QTest::addColumn<QVariant>("as32");
    QTest::addColumn<QVariant>("as16");
    QTest::addColumn<QVariant>("as8");

    const QVariant no;
    QTest::newRow("int") << QVariant(7) << QVariant(7u) << QVariant(7u) << QVariant(7u);
    QTest::newRow("int -1") << QVariant(-1) << QVariant(0xFFFFFFFFu) << QVariant(0xFFFFu) << QVariant(0xFFu);
    QTest::newRow("int -32767") << QVariant(-32767) << QVariant(0xFFFF8001u) << QVariant(0x8001u) << no;
    QTest::newRow("int -32769") << QVariant(-32769) << QVariant(0xFFFF7FFFu) << no << no;
    QTest::newRow("int's least") << QVariant(int(-2147483647 - 1)) << QVariant(0x80000000u) << no << no;
    QTest::newRow("64 bits -1") << QVariant(qint64(-1)) << QVariant(0xFFFFFFFFu) << QVariant(0xFFFFu)
                                << QVariant(0xFFu);
    QTest::newRow("64 bits below int") << QVariant(qint64(-2147483649LL)) << no << no << no;
    QTest::newRow("uint, all set") << QVariant(0xFFFFFFFFu) << QVariant(0xFFFFFFFFu) << no << no;
    QTest::newRow("uint 0x8001") << QVariant(0x8001u) << QVariant(0x8001u) << QVariant(0x8001u) << no;
    QTest::newRow("beyond 16 bits") << QVariant(65536) << QVariant(65536u) << no << no;
    QTest::newRow("beyond 32 bits") << QVariant(Q_UINT64_C(4294967296)) << no << no << no;
    QTest::newRow("double") << QVariant(7.0) << QVariant(7u) << QVariant(7u) << QVariant(7u);
    QTest::newRow("double -1") << QVariant(-1.0) << QVariant(0xFFFFFFFFu) << QVariant(0xFFFFu) << QVariant(0xFFu);
    QTest::newRow("huge double") << QVariant(1e300) << no << no << no;
    QTest::newRow("NaN") << QVariant(qQNaN()) << no << no << no;
    // A fraction is no pattern: rounded, -0.6 would be every bit and 0.5 bit 0.
    QTest::newRow("double -0.6") << QVariant(-0.6) << no << no << no;
    QTest::newRow("double 0.5") << QVariant(0.5) << no << no << no;
    QTest::newRow("double 6.5") << QVariant(6.5) << no << no << no;
    QTest::newRow("text 6.5") << QVariant(QStringLiteral("6.5")) << no << no << no;
    QTest::newRow("text -1") << QVariant(QStringLiteral("-1")) << QVariant(0xFFFFFFFFu) << QVariant(0xFFFFu)
                             << QVariant(0xFFu);
    QTest::newRow("text 64") << QVariant(QStringLiteral("64")) << QVariant(64u) << QVariant(64u) << QVariant(64u);
    QTest::newRow("text, no number") << QVariant(QStringLiteral("x")) << no << no << no;
}

void tst_DriverHelpers::bitPatterns()
{
    QFETCH(QVariant, element);
    QFETCH(QVariant, as32);
    QFETCH(QVariant, as16);
    QFETCH(QVariant, as8);
    // *out is left alone on a refusal.
    quint32 u = 7;
    QCOMPARE(jvl::elements::ToBits(element, &u), as32.isValid());
    QCOMPARE(u, as32.isValid() ? as32.toUInt() : 7u);
    quint16 w = 7;
    QCOMPARE(jvl::elements::ToBits(element, &w), as16.isValid());
    QCOMPARE(w, as16.isValid() ? quint16(as16.toUInt()) : quint16(7));
    quint64 b = 7;
    QCOMPARE(jvl::elements::ToBits(element, 8, &b), as8.isValid());
    QCOMPARE(b, as8.isValid() ? as8.toULongLong() : quint64(7));
    // Every 64-bit integer is a pattern of 64 bits; no width beyond that or below 1.
    QCOMPARE(jvl::elements::ToBits(QVariant(qint64(-2)), 64, &b) && b == ~quint64(1), true);
    QVERIFY(!jvl::elements::ToBits(QVariant(1), 0, &b) && !jvl::elements::ToBits(QVariant(1), 65, &b));
}

// Fields of frames and registers: a whole number within the field's range goes out as it is,
// a pattern field takes a signed number of its width as its bits; everything else is refused.
void tst_DriverHelpers::wireFields_data()
{
    QTest::addColumn<QVariant>("element");
    QTest::addColumn<QVariant>("byte");      // an unsigned byte, 0..255
    QTest::addColumn<QVariant>("word");      // signed 16-bit words read both ways, -32768..65535
    QTest::addColumn<QVariant>("signed8");   // -128..127
    QTest::addColumn<bool>("number");        // reads as a number at all, fitting or not

    const QVariant no;
    QTest::newRow("255") << QVariant(255) << QVariant(255) << QVariant(255) << no << true;
    QTest::newRow("256") << QVariant(256) << no << QVariant(256) << no << true;
    QTest::newRow("-1") << QVariant(-1) << no << QVariant(0xFFFF) << QVariant(-1) << true;
    QTest::newRow("-128") << QVariant(-128) << no << QVariant(0xFF80) << QVariant(-128) << true;
    QTest::newRow("-32768") << QVariant(-32768) << no << QVariant(0x8000) << no << true;
    QTest::newRow("65535") << QVariant(65535u) << no << QVariant(0xFFFF) << no << true;
    QTest::newRow("65536") << QVariant(qint64(65536)) << no << no << no << true;
    QTest::newRow("-32769") << QVariant(-32769) << no << no << no << true;
    QTest::newRow("double 7.0") << QVariant(7.0) << QVariant(7) << QVariant(7) << QVariant(7) << true;
    QTest::newRow("double 2.5") << QVariant(2.5) << no << no << no << true;
    QTest::newRow("double -0.6") << QVariant(-0.6) << no << no << no << true;
    QTest::newRow("1e300") << QVariant(1e300) << no << no << no << true;
    QTest::newRow("-1e300") << QVariant(-1e300) << no << no << no << true;
    QTest::newRow("NaN") << QVariant(qQNaN()) << no << no << no << true;
    QTest::newRow("infinity") << QVariant(qInf()) << no << no << no << true;
    QTest::newRow("text 200") << QVariant(QStringLiteral(" 200 ")) << QVariant(200) << QVariant(200) << no << true;
    QTest::newRow("text 7.0") << QVariant(QStringLiteral("7.0")) << no << no << no << true;
    QTest::newRow("text 2.5") << QVariant(QStringLiteral("2.5")) << no << no << no << true;
    QTest::newRow("text 1e300") << QVariant(QStringLiteral("1e300")) << no << no << no << true;
    QTest::newRow("text inf") << QVariant(QStringLiteral("inf")) << no << no << no << true;
    QTest::newRow("text, no number") << QVariant(QStringLiteral("none")) << no << no << no << false;
    QTest::newRow("empty text") << QVariant(QString()) << no << no << no << false;
    QTest::newRow("no value") << QVariant() << no << no << no << false;
    QTest::newRow("uint beyond int64") << QVariant(Q_UINT64_C(18446744073709551615)) << no << no << no << true;
}

void tst_DriverHelpers::wireFields()
{
    QFETCH(QVariant, element);
    QFETCH(QVariant, byte);
    QFETCH(QVariant, word);
    QFETCH(QVariant, signed8);
    QFETCH(bool, number);
    using jvl::elements::WireField;
    // A text that spells no number leaves its zone in a window; every number that does not fit
    // refuses the write.
    QCOMPARE(jvl::elements::IsNumber(element), number);
    const struct
    {
        WireField field;
        QVariant expected;
    } fields[] = {{WireField::Unsigned(8), byte}, {WireField::Pattern(16), word}, {WireField::Signed(8), signed8}};
    for (const auto &f : fields) {
        qint64 out = 7;   // left alone on a refusal
        QCOMPARE(jvl::elements::ToField(element, f.field, &out), f.expected.isValid());
        QCOMPARE(out, f.expected.isValid() ? f.expected.toLongLong() : qint64(7));
    }
    // A value the driver computed: rounded as it rounds, then within the field or refused.
    qint64 out = 7;
    QVERIFY(jvl::elements::RoundedFits(-1.0, WireField::Pattern(16), &out) && out == 0xFFFF);
    QVERIFY(!jvl::elements::RoundedFits(65536.0, WireField::Unsigned(16), &out) && out == 0xFFFF);
    QVERIFY(!jvl::elements::RoundedFits(qQNaN(), WireField::Unsigned(16), &out));
    QCOMPARE(WireField::Unsigned(8).Describe(), QStringLiteral("0..255"));
    QCOMPARE(WireField::Pattern(16).Describe(), QStringLiteral("a 16-bit pattern"));
}

// A word the driver computed goes out held within its field: the nearer end when beyond, 0
// when it is not finite (or, for a driver that asks so, an infinity at the nearer end).
void tst_DriverHelpers::heldWithin_data()
{
    QTest::addColumn<double>("rounded");
    QTest::addColumn<int>("nonFinite");
    QTest::addColumn<qint64>("word");
    QTest::addColumn<bool>("held");

    const int zero = int(jvl::NonFinite::Zero);
    const int atEnd = int(jvl::NonFinite::InfinityAtEnd);
    QTest::newRow("within") << 1234.0 << zero << qint64(1234) << false;
    QTest::newRow("lowest") << -32768.0 << zero << qint64(-32768) << false;
    QTest::newRow("highest") << 32767.0 << zero << qint64(32767) << false;
    QTest::newRow("beyond the highest") << 32768.0 << zero << qint64(32767) << true;
    QTest::newRow("beyond the lowest") << -1e300 << zero << qint64(-32768) << true;
    QTest::newRow("NaN") << qQNaN() << zero << qint64(0) << true;
    QTest::newRow("infinity") << qInf() << zero << qint64(0) << true;
    QTest::newRow("-infinity") << -qInf() << zero << qint64(0) << true;
    QTest::newRow("NaN, infinity at end") << qQNaN() << atEnd << qint64(0) << true;
    QTest::newRow("infinity at end") << qInf() << atEnd << qint64(32767) << true;
    QTest::newRow("-infinity at end") << -qInf() << atEnd << qint64(-32768) << true;
}

void tst_DriverHelpers::heldWithin()
{
    QFETCH(double, rounded);
    QFETCH(int, nonFinite);
    QFETCH(qint64, word);
    QFETCH(bool, held);
    const jvl::elements::WireField field = jvl::elements::WireField::Signed(16);
    bool wasHeld = !held;
    QCOMPARE(jvl::HeldWithin(rounded, field, &wasHeld, jvl::NonFinite(nonFinite)), word);
    QCOMPARE(wasHeld, held);
    QCOMPARE(jvl::HeldWithin(rounded, field, nullptr, jvl::NonFinite(nonFinite)), word);
}

QTEST_GUILESS_MAIN(tst_DriverHelpers)
#include "tst_driverhelpers.moc"
