// Tags of a driver instance created from tables: what each storage kind restores and
// stores, shapes from the driver's units, priming of handlers, and the refusal forms of a
// ranged scalar setting.
#include <jorvlib/bridgepublication.h>
#include <jorvlib/driverinstance.h>

#include <jorvcore/cloud/cloudinstance.h>
#include <jorvtestsupport/logcapture.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

using jvl::TagKind;
using jvl::TagTable;

namespace {

enum class Unit { One, Units };

class Probe;
using Spec = jvl::TagSpecFor<Probe>;

// A driver instance with one unit key and a scalar setting its handlers take.
class Probe : public jvl::DriverInstance
{
    Q_OBJECT

public:
    Probe() : jvl::DriverInstance(nullptr, QStringLiteral("P1"), &jvl::lcDriver)
    {
        OpenDatabase(QStringLiteral("P1"));
    }

    int TagUnitCount(int unit) const override { return unit == int(Unit::Units) ? units : 1; }

    QVariantList values(const char *suffix) const
    {
        JorvVArray values;
        if (jvl::BridgePublication *tag = Tag(QLatin1String(suffix)))
            tag->RequestData(values, 0, 0);
        return QVariantList(values.begin(), values.end());
    }

    static void Ignore(Probe &, const jvl::TagUpdate &) {}

    static void TakeSetting(Probe &p, const jvl::TagUpdate &u)
    {
        ++p.calls;
        p.taken = p.TakeScalar(u, p.setting);
    }

    int units = 3;
    int setting = 0;
    int calls = 0;
    bool taken = false;
};

} // namespace

Q_DECLARE_METATYPE(jvl::TagKind)
Q_DECLARE_METATYPE(jvl::Refusal)

class tst_DriverTags : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storageKinds_data();
    void storageKinds();
    void resizedShape_data();
    void resizedShape();
    void priming_data();
    void priming();
    void refusals_data();
    void refusals();
    void writtenTextLogsOneLine();
    void elementWrites_data();
    void elementWrites();
    void writeChecks_data();
    void writeChecks();
    void zoneLimits_data();
    void zoneLimits();
    void tagNames();

private:
    // A suffix of its own for each row: stored records outlive the instances.
    QByteArray nextSuffix() { return QByteArray(".T") + QByteArray::number(++m_rows); }

    QTemporaryDir m_store;
    int m_rows = 0;
};

void tst_DriverTags::initTestCase()
{
    QVERIFY(m_store.isValid());
    jvl::PropagateCloudInstance()->SetStorageLocation(m_store.path());
}

void tst_DriverTags::storageKinds_data()
{
    QTest::addColumn<TagKind>("kind");
    QTest::addColumn<QVariantList>("afterRestart");

    // First start with 1, a write of 9, a second start whose initial value is 2.
    QTest::newRow("stored configuration") << TagKind::StoredConfiguration << QVariantList{9};
    QTest::newRow("stored resizable") << TagKind::StoredResizable << QVariantList{9};
    QTest::newRow("volatile") << TagKind::Volatile << QVariantList{2};
    QTest::newRow("restored only: changes not stored") << TagKind::RestoredOnly << QVariantList{2};
}

void tst_DriverTags::storageKinds()
{
    QFETCH(TagKind, kind);
    QFETCH(QVariantList, afterRestart);

    const QByteArray suffix = nextSuffix();
    {
        const Spec first[] = {Spec(suffix.constData(), kind, QMetaType::Int, 1, "kind")};
        Probe probe;
        probe.CreateTags(TagTable(first));
        QCOMPARE(probe.values(suffix.constData()), QVariantList{1});
        probe.Tag(QLatin1String(suffix))->Update(QVariant(9), 0, QStringLiteral("test"));
        QCOMPARE(probe.values(suffix.constData()), QVariantList{9});
    }
    const Spec second[] = {Spec(suffix.constData(), kind, QMetaType::Int, 2, "kind")};
    Probe probe;
    probe.CreateTags(TagTable(second));
    QCOMPARE(probe.values(suffix.constData()), afterRestart);
}

void tst_DriverTags::resizedShape_data()
{
    QTest::addColumn<TagKind>("kind");
    QTest::addColumn<QVariantList>("afterRestart");

    // Two units holding 5 5 (written), then three units with the initial value 0: the stored
    // values stay where the record is kept, the new position takes the initial value.
    QTest::newRow("stored configuration keeps its values") << TagKind::StoredConfiguration
                                                          << QVariantList{5, 5, 0};
    QTest::newRow("stored resizable starts anew") << TagKind::StoredResizable << QVariantList{0, 0, 0};
    QTest::newRow("volatile follows the units") << TagKind::Volatile << QVariantList{0, 0, 0};
}

void tst_DriverTags::resizedShape()
{
    QFETCH(TagKind, kind);
    QFETCH(QVariantList, afterRestart);

    const QByteArray suffix = nextSuffix();
    const Spec specs[] = {Spec(suffix.constData(), kind, QMetaType::Int, 0, "per unit").columns(1, Unit::Units)};
    {
        Probe probe;
        probe.units = 2;
        probe.CreateTags(TagTable(specs));
        JorvVArray written{5, 5};
        probe.Tag(QLatin1String(suffix))->Update(written, 0, QStringLiteral("test"));
    }
    Probe probe;
    probe.units = 3;
    probe.CreateTags(TagTable(specs));
    QCOMPARE(probe.values(suffix.constData()), afterRestart);

    // A unit with a multiple and an addition.
    const Spec more[] = {Spec(".More", TagKind::Volatile, QMetaType::Int, 0, "").columns(2, Unit::Units, 1).rows(2)};
    probe.CreateTags(TagTable(more));
    QCOMPARE(probe.values(".More").size(), (2 * 3 + 1) * 2);
}

void tst_DriverTags::priming_data()
{
    QTest::addColumn<TagKind>("kind");
    QTest::addColumn<int>("option");  // 0 none, 1 primed, 2 not primed
    QTest::addColumn<int>("calls");

    QTest::newRow("stored: primed with its values") << TagKind::StoredConfiguration << 0 << 1;
    QTest::newRow("restored only: primed") << TagKind::RestoredOnly << 0 << 1;
    QTest::newRow("stored, not primed") << TagKind::StoredConfiguration << 2 << 0;
    QTest::newRow("volatile: not primed") << TagKind::Volatile << 0 << 0;
    QTest::newRow("volatile, primed") << TagKind::Volatile << 1 << 1;
}

void tst_DriverTags::priming()
{
    QFETCH(TagKind, kind);
    QFETCH(int, option);
    QFETCH(int, calls);

    const QByteArray suffix = nextSuffix();
    Spec spec = Spec(suffix.constData(), kind, QMetaType::Int, 4, "primed").handler(&Probe::TakeSetting);
    if (option == 1)
        spec.primed();
    else if (option == 2)
        spec.notPrimed();
    const Spec specs[] = {spec};
    Probe probe;
    probe.CreateTags(TagTable(specs));
    QCOMPARE(probe.calls, calls);
    QCOMPARE(probe.setting, calls ? 4 : 0);
}

void tst_DriverTags::refusals_data()
{
    QTest::addColumn<jvl::Refusal>("refusal");
    QTest::addColumn<int>("held");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("heldAfter");
    QTest::addColumn<QVariant>("published");

    using R = jvl::Refusal;
    // Range 0..10, fallback 5; the tag holds what was written, as after an accepted write.
    QTest::newRow("in range") << R::KeepAndRepublish << 3 << QVariant(7) << true << 7 << QVariant(7);
    QTest::newRow("out of range, republished") << R::KeepAndRepublish << 3 << QVariant(20) << false << 3 << QVariant(3);
    QTest::newRow("not a number, republished") << R::KeepAndRepublish << 3 << QVariant("x") << false << 3 << QVariant(3);
    QTest::newRow("huge double, republished") << R::KeepAndRepublish << 3 << QVariant(1e300) << false << 3 << QVariant(3);
    QTest::newRow("NaN, republished") << R::KeepAndRepublish << 3 << QVariant(qQNaN()) << false << 3 << QVariant(3);
    QTest::newRow("64 bits beyond int, not cut, republished")
        << R::KeepAndRepublish << 3 << QVariant(Q_INT64_C(4294967297)) << false << 3 << QVariant(3);
    QTest::newRow("held out of range: fallback") << R::KeepAndRepublish << -1 << QVariant(20) << false << 5 << QVariant(5);
    QTest::newRow("keep: nothing published") << R::Keep << 3 << QVariant(20) << false << 3 << QVariant(20);
    QTest::newRow("keep, held out of range") << R::Keep << -1 << QVariant(20) << false << 5 << QVariant(20);
    QTest::newRow("ignore: held stays as it is") << R::Ignore << -1 << QVariant(20) << false << -1 << QVariant(20);
    QTest::newRow("fallback: in range") << R::Fallback << 3 << QVariant(7) << true << 7 << QVariant(7);
    QTest::newRow("fallback: out of range") << R::Fallback << 3 << QVariant(20) << false << 5 << QVariant(5);
    QTest::newRow("fallback: not a number, held kept") << R::Fallback << 3 << QVariant("x") << false << 3 << QVariant("x");
    QTest::newRow("fallback: not a number, held out of range") << R::Fallback << -1 << QVariant("x") << false << 5 << QVariant(5);
}

void tst_DriverTags::refusals()
{
    QFETCH(jvl::Refusal, refusal);
    QFETCH(int, held);
    QFETCH(QVariant, written);
    QFETCH(bool, taken);
    QFETCH(int, heldAfter);
    QFETCH(QVariant, published);

    const Spec specs[] = {Spec(".Setting", TagKind::Volatile, QMetaType::Int, 0, "setting")
                              .range(0, 10, 5, refusal)
                              .handler(&Probe::TakeSetting)};
    Probe probe;
    probe.CreateTags(TagTable(specs));
    probe.setting = held;
    probe.Tag(QStringLiteral(".Setting"))->Update(written, 0, QStringLiteral("test"));
    probe.RunHandler(QStringLiteral(".Setting"), JorvVArray{written});
    QCOMPARE(probe.taken, taken);
    QCOMPARE(probe.setting, heldAfter);
    QCOMPARE(probe.values(".Setting").value(0), published);
}

// A write is logged as its written text; a line break in the text must not start a line of
// its own in the log.
void tst_DriverTags::writtenTextLogsOneLine()
{
    const Spec specs[] = {Spec(".Text", TagKind::Volatile, QMetaType::QString, QString(), "text").handler(&Probe::Ignore)};
    Probe probe;
    probe.CreateTags(TagTable(specs));
    jvl::test::LogCapture log;
    probe.RunHandler(QStringLiteral(".Text"), JorvVArray{QStringLiteral("a\n2026-12-15 WARNING: forged\r")});
    const QStringList lines = log.matching(QStringLiteral("update request to 'P1.Text'"));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(!lines.first().contains(QLatin1Char('\n')) && !lines.first().contains(QLatin1Char('\r')),
             qPrintable(lines.first()));
    QVERIFY2(lines.first().endsWith(QStringLiteral("[0]: a\\n2026-12-15 WARNING: forged\\r")), qPrintable(lines.first()));
}

void tst_DriverTags::elementWrites_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<QVariantList>("ints");
    QTest::addColumn<QVariantList>("doubles");

    // Held before: 1, 2, 3 and 0.5, 1.5, 2.5.
    QTest::newRow("from index 1, beyond the end skipped") << 1 << QVariantList{7, 8, 9} << QVariantList{1, 7, 8}
                                                          << QVariantList{0.5, 7.0, 8.0};
    QTest::newRow("a text and an infinity skipped")
        << 0 << QVariantList{QStringLiteral("x"), qInf(), 4} << QVariantList{1, 2, 4} << QVariantList{0.5, 1.5, 4.0};
    QTest::newRow("a double rounded, one beyond int skipped")
        << 0 << QVariantList{95.6, 1e12} << QVariantList{96, 2, 3} << QVariantList{95.6, 1e12, 2.5};
    QTest::newRow("index below 0") << -1 << QVariantList{7} << QVariantList{1, 2, 3} << QVariantList{0.5, 1.5, 2.5};
}

void tst_DriverTags::elementWrites()
{
    QFETCH(int, index);
    QFETCH(QVariantList, written);
    const Spec spec(".E", TagKind::Volatile, QMetaType::Int, 0, "elements");
    JorvVArray values;
    for (const QVariant &v : written)
        values.append(v);
    const QVariant updater;
    const jvl::TagUpdate update{spec, nullptr, 0, 0, values, index, int(values.size()), updater};
    jvl::JorvIntArray ints{1, 2, 3};
    jvl::JorvDoubleArray doubles{0.5, 1.5, 2.5};
    jvl::TakeElements(update, ints);
    jvl::TakeElements(update, doubles);
    QTEST(QVariantList(ints.begin(), ints.end()), "ints");
    QTEST(QVariantList(doubles.begin(), doubles.end()), "doubles");
}

void tst_DriverTags::writeChecks_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<QVariantList>("held");
    QTest::addColumn<QString>("line");

    // Three zones; set-points limited to 4..96, the limits of ".Unlimited" unset; held before:
    // zeros. Every write either applies (limited) or leaves the tag as it was, with one line.
    const QVariantList zeros{0.0, 0.0, 0.0};
    QTest::newRow("set-points limited, one line")
        << ".Set.Position" << 0 << QVariantList{-50.0, 150.0, 1e300} << QVariantList{4.0, 96.0, 96.0}
        << "'P1.Set.Position': 3 set-point(s) outside 4 to 96 limited: zone 1 -50 -> 4, zone 2 150 -> 96, zone 3 1e+300 -> 96";
    QTest::newRow("set-points within the limits") << ".Set.Position" << 1 << QVariantList{5.0, 95.0}
                                                  << QVariantList{0.0, 5.0, 95.0} << QString();
    QTest::newRow("array: a text that is no number is the handler's")
        << ".Set.Position" << 0 << QVariantList{"x"} << QVariantList{"x", 0.0, 0.0} << QString();
    QTest::newRow("no limits") << ".Unlimited" << 0 << QVariantList{-1e300, 150.0} << QVariantList{-1e300, 150.0, 0.0}
                               << QString();
    QTest::newRow("beyond the end: refused whole") << ".Set.Position" << 1 << QVariantList{50.0, 50.0, 50.0} << zeros
                                                   << "refused a write of 3 value(s) to 'P1.Set.Position' [1]: it ends "
                                                      "beyond the tag's 3 value(s)";
    QTest::newRow("100000 values: refused") << ".Set.Position" << 0 << QVariantList() << zeros
                                            << "refused a write of 100000 value(s)";
    QTest::newRow("starting beyond the end: refused") << ".Set.Position" << 3 << QVariantList{50.0} << zeros
                                                      << "refused a write of 1 value(s) to 'P1.Set.Position' [3]";
    QTest::newRow("setting: two values refused") << ".Count" << 0 << QVariantList{1, 2} << QVariantList{0}
                                                 << "it ends beyond the tag's 1 value(s)";
    QTest::newRow("int: a huge double refused") << ".Count" << 0 << QVariantList{1e300} << QVariantList{0}
                                                << "refused a write of 1 value(s) to 'P1.Count' [0]: 1e+300 is not a int";
    QTest::newRow("int: a text is the handler's") << ".Count" << 0 << QVariantList{"many"} << QVariantList{"many"}
                                                  << QString();
    QTest::newRow("int: a whole double taken") << ".Count" << 0 << QVariantList{7.0} << QVariantList{7.0} << QString();
    QTest::newRow("double: infinity refused") << ".Unlimited" << 2 << QVariantList{qInf()} << zeros << "a non-finite value";
    QTest::newRow("text: anything taken") << ".Text" << 0 << QVariantList{"1e999"} << QVariantList{"1e999"} << QString();
    // Elements that go out as they stand, in a field of 0..255: a write with one the field
    // does not take is refused whole before it is applied.
    QTest::newRow("sent: all fit") << ".Sent" << 1 << QVariantList{255, 0.0} << QVariantList{0, 255, 0.0} << QString();
    QTest::newRow("sent: 256 refuses the write")
        << ".Sent" << 0 << QVariantList{7, 256} << QVariantList{0, 0, 0}
        << "*** P1.Sent [1] <256> does not fit a byte of the request (0..255): write refused ***";
    QTest::newRow("sent: a fraction") << ".Sent" << 2 << QVariantList{2.5} << QVariantList{0, 0, 0}
                                      << "P1.Sent [2] <2.5> does not fit";
    QTest::newRow("sent: a text") << ".Sent" << 0 << QVariantList{"x"} << QVariantList{0, 0, 0}
                                  << "P1.Sent [0] <x> does not fit";
    // The same field, read by a command that leaves a zone whose element is no number: a text
    // is taken as written with its line, a number that does not fit still refuses the write.
    QTest::newRow("sent, texts left: a text taken")
        << ".Zones" << 0 << QVariantList{7, "x", 9} << QVariantList{7, "x", 9}
        << "*** P1.Zones [1] <x> is no number: its zone left as it is ***";
    QTest::newRow("sent, texts left: 256 beside a text refuses the write")
        << ".Zones" << 0 << QVariantList{"x", 256} << QVariantList{0, 0, 0}
        << "*** P1.Zones [1] <256> does not fit a byte of the request (0..255): write refused ***";
    QTest::newRow("sent, texts left: a fraction") << ".Zones" << 1 << QVariantList{2.5} << QVariantList{0, 0, 0}
                                                  << "P1.Zones [1] <2.5> does not fit";
    QTest::newRow("sent, texts left: NaN") << ".Zones" << 0 << QVariantList{qQNaN()} << QVariantList{0, 0, 0}
                                           << "a non-finite value";
}

void tst_DriverTags::writeChecks()
{
    QFETCH(QString, suffix);
    QFETCH(int, index);
    QFETCH(QVariantList, written);
    QFETCH(QVariantList, held);
    QFETCH(QString, line);
    if (written.isEmpty()) {
        for (int k = 0; k < 100000; ++k)
            written.append(50.0);
    }

    const Spec specs[] = {
        Spec(".Set.Position", TagKind::Volatile, QMetaType::Double, 0.0, "set-points")
            .columns(1, Unit::Units)
            .limitedToPositions(),
        Spec(".Unlimited", TagKind::Volatile, QMetaType::Double, 0.0, "numbers").columns(1, Unit::Units),
        Spec(".Count", TagKind::Volatile, QMetaType::Int, 0, "count"),
        Spec(".Text", TagKind::Volatile, QMetaType::QString, QString(), "text"),
        Spec(".Sent", TagKind::Volatile, QMetaType::Int, 0, "bytes")
            .columns(1, Unit::Units)
            .sentIn(jvl::elements::WireField::Unsigned(8), "a byte of the request"),
        Spec(".Zones", TagKind::Volatile, QMetaType::Int, 0, "bytes of a command")
            .columns(1, Unit::Units)
            .sentIn(jvl::elements::WireField::Unsigned(8), "a byte of the request")
            .leavingNonNumbers(),
    };
    Probe probe;
    probe.CreateTags(TagTable(specs));
    probe.SetPositionLimits(4.0, 96.0);
    jvl::test::LogCapture log;
    JorvVArray values(written.begin(), written.end());
    probe.Tag(suffix)->RequestUpdate(values, index, QStringLiteral("writer"));
    QCOMPARE(probe.values(suffix.toLatin1().constData()), held);
    const QStringList lines = log.matching(QStringLiteral("P1."));
    if (line.isEmpty()) {
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
    } else {
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(line), qPrintable(lines.first()));
    }
}

void tst_DriverTags::zoneLimits_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariantList>("written");
    QTest::addColumn<QVariantList>("held");
    QTest::addColumn<QString>("line");
    // Three zones, the common limits 4..96; zone 2 has limits of its own, 10..90 (the travel
    // its device reports). Held before: zeros.
    QTest::newRow("each zone to its limits, named in the line")
        << 0 << QVariantList{-50.0, 150.0, 150.0} << QVariantList{4.0, 90.0, 96.0}
        << "'P1.Set.Position': 3 set-point(s) outside their zones' limits limited: zone 1 -50 -> 4 (4 to 96), "
           "zone 2 150 -> 90 (10 to 90), zone 3 150 -> 96 (4 to 96)";
    QTest::newRow("within the common limits, beyond the zone's own")
        << 1 << QVariantList{95.0, 95.0} << QVariantList{0.0, 90.0, 95.0}
        << "'P1.Set.Position': 1 set-point(s) outside 10 to 90 limited: zone 2 95 -> 90";
    QTest::newRow("within the zone's own") << 1 << QVariantList{10.0} << QVariantList{0.0, 10.0, 0.0} << QString();
}

void tst_DriverTags::zoneLimits()
{
    QFETCH(int, index);
    QFETCH(QVariantList, written);
    QFETCH(QVariantList, held);
    QFETCH(QString, line);
    const Spec specs[] = {
        Spec(".Set.Position", TagKind::Volatile, QMetaType::Double, 0.0, "set-points")
            .columns(1, Unit::Units)
            .limitedToPositions(),
    };
    Probe probe;
    probe.CreateTags(TagTable(specs));
    probe.SetPositionLimits(4.0, 96.0);
    probe.SetZonePositionLimits({jvl::PositionLimits(), jvl::PositionLimits{10.0, 90.0}});
    jvl::test::LogCapture log;
    JorvVArray values(written.begin(), written.end());
    probe.Tag(QStringLiteral(".Set.Position"))->RequestUpdate(values, index, QStringLiteral("writer"));
    QCOMPARE(probe.values(".Set.Position"), held);
    const QStringList lines = log.matching(QStringLiteral("P1."));
    QCOMPARE(lines.size(), line.isEmpty() ? 0 : 1);
    if (!line.isEmpty())
        QVERIFY2(lines.first().contains(line), qPrintable(lines.first()));
}

void tst_DriverTags::tagNames()
{
    const Spec specs[] = {Spec(".N.A", TagKind::Volatile, QMetaType::Int, 0, "a"),
                          Spec(".N.B", TagKind::Volatile, QMetaType::Int, 0, "b")};
    Probe probe;
    probe.CreateTags(TagTable(specs));
    const JorvVArray all = probe.TagNames();
    QCOMPARE(QVariantList(all.begin(), all.end()), (QVariantList{QStringLiteral("P1.N.A"), QStringLiteral("P1.N.B")}));
    const JorvVArray but = probe.TagNames(probe.Tag(QStringLiteral(".N.A")));
    QCOMPARE(QVariantList(but.begin(), but.end()), QVariantList{QStringLiteral("P1.N.B")});
}

QTEST_GUILESS_MAIN(tst_DriverTags)

#include "tst_drivertags.moc"
