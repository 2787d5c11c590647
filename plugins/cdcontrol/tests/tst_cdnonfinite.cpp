// Non-finite numbers against CD control instances built in the test's thread: written to
// the mapping array or a grade mapping model row, as numbers or as texts, they are refused
// and no tag of the instance holds one afterwards; handed to the handlers directly, as
// values restored from a damaged database are, they are not taken; and a huge finite value
// in a model row loads without an undefined conversion, and huge finite values leave no
// tag non-finite; a peer writing NaN in a loop gets counted refusal lines, not one each.
#include "cdinstancefixture.h"

#include <QtTest/QtTest>

#include <cmath>

using cdcontrol::CdControlInstance;
using cdcontrol::DoubleArray;
using cdcontrol::IntArray;

namespace {

struct Probe;

// The tags holding a number that is NaN or infinite, with the first such value's index.
QStringList NonFiniteTags(const CdControlInstance &cd)
{
    QStringList found;
    for (jvl::BridgePublication *tag : cd.Tags()) {
        const JorvVArray values = PublishedValues(tag);
        for (int i = 0; i < values.size(); ++i) {
            const int type = values.at(i).userType();
            if ((type == QMetaType::Double || type == QMetaType::Float) && !std::isfinite(values.at(i).toDouble())) {
                found << QStringLiteral("%1[%2]").arg(tag->getName()).arg(i);
                break;
            }
        }
    }
    return found;
}

bool AllFinite(const DoubleArray &values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

namespace cdcontrol {

template <>
struct TagGroup<Probe>
{
    // A handler run with values that never passed a write, as at a start from the database.
    static void Run(CdControlInstance &cd, const char *suffix, const JorvVArray &values)
    {
        cd.RunHandler(QLatin1String(suffix), values);
    }
    static const DoubleArray &Mapping(const CdControlInstance &cd) { return cd.m_cdControlMappingArray; }
    static const DoubleArray &MappingModel(const CdControlInstance &cd) { return cd.m_gradeMappingModel; }
    static const IntArray &BumpTestZones(const CdControlInstance &cd) { return cd.m_bumpTestZones; }
};

} // namespace cdcontrol

using P = cdcontrol::TagGroup<Probe>;

class tst_CdNonFinite : public CdInstanceTestCase
{
    Q_OBJECT

public:
    tst_CdNonFinite() : CdInstanceTestCase(QuietTimers) {}

private slots:
    void writesRefused_data();
    void writesRefused();
    void repeatedRefusalsCounted();
    void handlersSkipNonFinite_data();
    void handlersSkipNonFinite();
    void hugeModelValueLoads();
    void hugeIntegersRefused_data();
    void hugeIntegersRefused();
    void hugeFiniteValues_data();
    void hugeFiniteValues();
};

void tst_CdNonFinite::writesRefused_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariant>("value");

    // Column 4 of the current model row is the mapping model, loaded live as an int.
    for (const char *suffix : {".CdControl.Mapping.Array", ".Grade.MappingModel"}) {
        const QString s = QLatin1String(suffix);
        QTest::addRow("%s NaN", suffix) << s << 4 << QVariant(qQNaN());
        QTest::addRow("%s +Inf", suffix) << s << 0 << QVariant(qInf());
        QTest::addRow("%s -Inf", suffix) << s << 5 << QVariant(-qInf());
        QTest::addRow("%s text nan", suffix) << s << 4 << QVariant(QStringLiteral("nan"));
        QTest::addRow("%s text -inf", suffix) << s << 2 << QVariant(QStringLiteral("-inf"));
    }
}

void tst_CdNonFinite::writesRefused()
{
    QFETCH(QString, suffix);
    QFETCH(int, index);
    QFETCH(QVariant, value);

    CdControlInstance &cd = make(fresh("NFW"));
    const QByteArray name = suffix.toLatin1();
    const QVariantList before = tag(cd, name.constData());
    QVERIFY(!before.isEmpty());
    write(cd, name.constData(), index, value);
    QCOMPARE(tag(cd, name.constData()), before);
    QCOMPARE(NonFiniteTags(cd), QStringList());
    QVERIFY(AllFinite(P::Mapping(cd)));
    QVERIFY(AllFinite(P::MappingModel(cd)));
}

void tst_CdNonFinite::repeatedRefusalsCounted()
{
    // 25 NaNs to one tag: the 1st and the 10th refusal are written, the 10th with its
    // count; the value in force stays throughout.
    CdControlInstance &cd = make(fresh("NFR"));
    const char *suffix = ".CdControl.Mapping.Array";
    const QString name = cd.Tag(QLatin1String(suffix))->getName();
    const QVariantList before = tag(cd, suffix);
    const DoubleArray mapping = P::Mapping(cd);
    LogCapture log;
    for (int i = 0; i < 25; ++i)
        write(cd, suffix, 4, QVariant(qQNaN()));
    const QString refusal = QStringLiteral("refused a write of 1 value(s) to '%1' [4]: a non-finite value").arg(name);
    QTRY_COMPARE(log.matching(refusal).size(), 2);
    const QStringList lines = log.matching(refusal);
    QVERIFY2(lines.at(0).endsWith(refusal), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).endsWith(refusal + QStringLiteral(" (10 so far)")), qPrintable(lines.at(1)));
    QCOMPARE(tag(cd, suffix), before);
    QCOMPARE(P::Mapping(cd), mapping);
}

void tst_CdNonFinite::handlersSkipNonFinite_data()
{
    QTest::addColumn<QString>("suffix");

    QTest::newRow("mapping array") << QStringLiteral(".CdControl.Mapping.Array");
    QTest::newRow("mapping model") << QStringLiteral(".Grade.MappingModel");
}

void tst_CdNonFinite::handlersSkipNonFinite()
{
    QFETCH(QString, suffix);

    CdControlInstance &cd = make(fresh("NFH"));
    const DoubleArray mapping = P::Mapping(cd);
    const DoubleArray model = P::MappingModel(cd);
    const QByteArray name = suffix.toLatin1();
    JorvVArray values;
    for (int i = 0; i < 10; ++i)
        values.append(i % 3 == 0 ? QVariant(qQNaN()) : i % 3 == 1 ? QVariant(qInf()) : QVariant(QStringLiteral("-inf")));
    P::Run(cd, name.constData(), values);
    QCoreApplication::processEvents();
    // Nothing converted to a finite number, so every element keeps its value.
    QCOMPARE(P::Mapping(cd), mapping);
    QCOMPARE(P::MappingModel(cd), model);
    QCOMPARE(NonFiniteTags(cd), QStringList());
}

void tst_CdNonFinite::hugeModelValueLoads()
{
    // Finite, so the write is taken; the row loads the live bump-test zones as ints (far
    // beyond the zones), their own handling refuses them and writes the zones in force back
    // into the row.
    CdControlInstance &cd = make(fresh("NFL"));
    const QVariantList zones = tag(cd, ".BumpTest.Zones");
    QCOMPARE(zones.size(), 2);
    write(cd, ".Grade.MappingModel", 0, QVariantList{1e300, 1.0, -1e300});
    QTRY_COMPARE(tag(cd, ".BumpTest.Zones"), zones);
    QCOMPARE(P::BumpTestZones(cd).value(0), zones.at(0).toInt());
    QCOMPARE(P::BumpTestZones(cd).value(1), zones.at(1).toInt());
    QCOMPARE(tag(cd, ".Grade.MappingModel").value(0).toInt(), zones.at(0).toInt());
    QCOMPARE(tag(cd, ".Grade.MappingModel").value(2).toInt(), zones.at(1).toInt());
    QCOMPARE(NonFiniteTags(cd), QStringList());
}

void tst_CdNonFinite::hugeIntegersRefused_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariant>("value");

    // Integer settings: a double far beyond the int range does not convert.
    QTest::newRow("mapping model") << QStringLiteral(".CdControl.Mapping.Model") << QVariant(1e300);
    QTest::newRow("mapping model, negative") << QStringLiteral(".CdControl.Mapping.Model") << QVariant(-1e300);
    QTest::newRow("grade mapping index") << QStringLiteral(".Grade.MappingIndex") << QVariant(1e300);
    QTest::newRow("zone mode") << QStringLiteral(".Actuator.ZoneMode") << QVariant(-3e10);
}

void tst_CdNonFinite::hugeIntegersRefused()
{
    QFETCH(QString, suffix);
    QFETCH(QVariant, value);

    CdControlInstance &cd = make(fresh("NFI"));
    const QByteArray name = suffix.toLatin1();
    const QVariantList before = tag(cd, name.constData());
    write(cd, name.constData(), 0, value);
    QTRY_COMPARE(tag(cd, name.constData()), before);
}

void tst_CdNonFinite::hugeFiniteValues_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("matricesKept");  // the mapping would size the matrices beyond memory

    for (const char *suffix : {".CdControl.Mapping.Array", ".Grade.MappingModel"}) {
        const QString s = QLatin1String(suffix);
        const bool mapping = s == QLatin1String(".CdControl.Mapping.Array");
        QTest::addRow("%s 1e300", suffix) << s << 2 << QVariant(1e300) << false;
        QTest::addRow("%s -1e300", suffix) << s << 5 << QVariant(-1e300) << false;
        QTest::addRow("%s 1e9", suffix) << s << 5 << QVariant(1e9) << mapping;
    }
}

void tst_CdNonFinite::hugeFiniteValues()
{
    QFETCH(QString, suffix);
    QFETCH(int, index);
    QFETCH(QVariant, value);
    QFETCH(bool, matricesKept);

    // Taken, as any finite number is; nothing computed from it becomes non-finite, and a
    // mapping far outside the profile leaves the control matrices as they were.
    CdControlInstance &cd = make(fresh("NFB"));
    if (matricesKept)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("responses span \\d+ databoxes")));
    const QByteArray name = suffix.toLatin1();
    write(cd, name.constData(), index, value);
    // The refusal comes with the build, on the instance's worker.
    waitForMatrices(cd);
    QCOMPARE(NonFiniteTags(cd), QStringList());
}

QTEST_GUILESS_MAIN(tst_CdNonFinite)
#include "tst_cdnonfinite.moc"
