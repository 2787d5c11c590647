// Grade tables and grade change of CD control instances built in the test's thread: an
// instance of four grades and three mapping models, written through subscriptions as a
// form or a QCS link writes them.
#include "cdinstancefixture.h"

#include <QtTest/QtTest>

using cdcontrol::CdControlInstance;

namespace {

const QString kGrades = QStringLiteral("GRADES");
const QVariantList kCodes{QStringLiteral("standard"), QStringLiteral("LWC*"), QStringLiteral("SC?-[AB]"),
                          QStringLiteral("news")};

} // namespace

class tst_CdGradeTags : public CdInstanceTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void singleGradeDefaults();
    void codeMatching_data();
    void codeMatching();
    void currentIndexTakesPatternAsCode();
    void gradeChangeLoadsEnabledModels();
    void modelRowEditReloadsLiveTags();
    void indexesAndCountsStayWithinTables();

private:
    CdControlInstance &make(const QString &name)
    {
        dropAll();  // one instance of a name at a time
        m_instance = &CdInstanceTestCase::make(name);
        return *m_instance;
    }
    void write(const char *suffix, int index, const QVariant &value)
    {
        CdInstanceTestCase::write(*m_instance, suffix, index, value);
    }
    void write(const char *suffix, int index, const QVariantList &values)
    {
        CdInstanceTestCase::write(*m_instance, suffix, index, values);
    }
    QVariantList tag(const char *suffix) const { return CdInstanceTestCase::tag(*m_instance, suffix); }
    QVariant value(const char *suffix, int index = 0) const { return tag(suffix).value(index); }
    // The grade instance with its code table, grade 0 current and no model enabled.
    CdControlInstance &grades()
    {
        CdControlInstance &cd = make(kGrades);
        write(".Grade.EnableModels", 0, QVariantList{false, false, false});
        write(".Grade.CodeTable", 0, kCodes);
        write(".Grade.CurrentIndex", 0, 0);
        write(".Grade.MappingIndex", 0, 0);
        return cd;
    }

    CdControlInstance *m_instance = nullptr;
};

void tst_CdGradeTags::initTestCase()
{
    CdInstanceTestCase::initTestCase();
    // Four grades, then three mapping models: each size takes effect at the next start.
    make(kGrades).Tag(QStringLiteral(".NbrGradeEntries"))->Update(QVariant(4), 0);
    make(kGrades);
    write(".NbrGradeModels", 0, QVariantList{1, 1, 3});
    QTRY_COMPARE(tag(".NbrGradeModels"), (QVariantList{1, 1, 3}));
    make(kGrades);
    QCOMPARE(tag(".Grade.MappingModel").size(), 30);
    QCOMPARE(tag(".Grade.CodeTable").value(3), QVariant(QStringLiteral("grade_#003")));
    cleanup();
}

void tst_CdGradeTags::singleGradeDefaults()
{
    make(QStringLiteral("ONEGRADE"));
    QCOMPARE(tag(".Grade.CodeTable"), QVariantList{QStringLiteral("standard")});
    // The initial current code matches no entry and is replaced by the held one.
    QCOMPARE(value(".Grade.CurrentCode"), QVariant(QStringLiteral("standard")));
    QCOMPARE(tag(".Grade.MappingModel").size(), 10);
    // Every model row starts from the live parameters: bump test 2/1, 9/100, model 1.
    QCOMPARE(tag(".Grade.MappingModel").mid(0, 5), (QVariantList{2.0, 1.0, 9.0, 100.0, 1.0}));
}

void tst_CdGradeTags::codeMatching_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("entry");  // -1: refused

    QTest::newRow("exact") << "news" << 3;
    QTest::newRow("case-sensitive") << "Standard" << -1;
    QTest::newRow("no wildcard, longer code") << "newsprint" << -1;
    QTest::newRow("asterisk, any rest") << "LWC-60" << 1;
    QTest::newRow("asterisk, empty rest") << "LWC" << 1;
    QTest::newRow("question mark and set") << "SC1-B" << 2;
    QTest::newRow("outside the set") << "SC1-C" << -1;
    QTest::newRow("question mark is one character") << "SC12-A" << -1;
}

void tst_CdGradeTags::codeMatching()
{
    QFETCH(QString, code);
    QFETCH(int, entry);

    CdControlInstance &cd = grades();
    QTRY_COMPARE(value(".Grade.CurrentCode"), QVariant(QStringLiteral("standard")));
    write(".Grade.CurrentCode", 0, code);
    if (entry < 0) {
        QTRY_COMPARE(value(".Grade.CurrentCode"), QVariant(QStringLiteral("standard")));
        QCOMPARE(value(".Grade.CurrentIndex"), QVariant(0));
        QCOMPARE(LogEntries(cd.AlarmsHistory()).value(0), QStringLiteral("*** unknown grade code encountered: '%1' ***").arg(code));
    } else {
        QTRY_COMPARE(value(".Grade.CurrentIndex"), QVariant(entry));
        // The code as written, not the pattern.
        QCOMPARE(value(".Grade.CurrentCode"), QVariant(code));
        QCOMPARE(LogEntries(cd.AlarmsHistory()).value(0), QStringLiteral("^^^ changing to grade with code: '%1' ^^^").arg(code));
    }
}

void tst_CdGradeTags::currentIndexTakesPatternAsCode()
{
    grades();
    write(".Grade.CurrentCode", 0, QStringLiteral("LWC-80"));
    QTRY_COMPARE(value(".Grade.CurrentIndex"), QVariant(1));
    // Writing the index of a matching entry keeps the code; another entry brings its text.
    write(".Grade.CurrentIndex", 0, 2);
    QTRY_COMPARE(value(".Grade.CurrentCode"), QVariant(QStringLiteral("SC?-[AB]")));
    write(".Grade.CurrentIndex", 0, 4);
    QTRY_COMPARE(value(".Grade.CurrentIndex"), QVariant(2));
}

void tst_CdGradeTags::gradeChangeLoadsEnabledModels()
{
    grades();
    write(".Grade.MappingTable", 0, QVariantList{0, 1, 2, 0});
    write(".Grade.MappingModel", 10,
          QVariantList{3.0, 20.0, 8.0, 80.0, 0.5, 0.0, 10.0, 20.0, 1.0, 2.0,
                       2.0, 10.0, 9.0, 90.0, 2.5, 0.0, 30.0, 40.0, 0.5, 0.5});
    QTRY_COMPARE(tag(".Grade.MappingModel").value(29), QVariant(0.5));
    const QVariantList zones = tag(".BumpTest.Zones");

    // Not enabled: only the index and the code change.
    write(".Grade.CurrentCode", 0, QStringLiteral("LWC-60"));
    QTRY_COMPARE(value(".Grade.CurrentIndex"), QVariant(1));
    QCOMPARE(value(".Grade.MappingIndex"), QVariant(0));
    QCOMPARE(tag(".BumpTest.Zones"), zones);

    write(".Grade.CurrentIndex", 0, 0);
    write(".Grade.EnableModels", 0, QVariantList{false, false, true});
    write(".Grade.CurrentCode", 0, QStringLiteral("LWC-60"));
    QTRY_COMPARE(value(".Grade.MappingIndex"), QVariant(1));
    QCOMPARE(tag(".BumpTest.Zones"), (QVariantList{3, 8}));
    QCOMPARE(tag(".BumpTest.Databoxes"), (QVariantList{20.0, 80.0}));
    QCOMPARE(value(".CdControl.Mapping.Model"), QVariant(1));  // 0.5 rounds up
    QCOMPARE(tag(".Shrinkage.Edges.Height"), (QVariantList{10.0, 20.0}));
    QCOMPARE(tag(".Shrinkage.Edges.Width"), (QVariantList{1.0, 2.0}));
    // Loading wrote the same values back into the row.
    QCOMPARE(tag(".Grade.MappingModel").mid(10, 4), (QVariantList{3.0, 20.0, 8.0, 80.0}));
    QCOMPARE(tag(".Grade.MappingModel").mid(16, 4), (QVariantList{10.0, 20.0, 1.0, 2.0}));

    write(".Grade.CurrentCode", 0, QStringLiteral("SC7-A"));
    QTRY_COMPARE(value(".Grade.MappingIndex"), QVariant(2));
    QCOMPARE(tag(".BumpTest.Zones"), (QVariantList{2, 9}));
    QCOMPARE(value(".CdControl.Mapping.Model"), QVariant(3));  // 2.5 rounds up

    // Choosing a model index assigns it to the current grade.
    write(".Grade.MappingIndex", 0, 0);
    QTRY_COMPARE(tag(".Grade.MappingTable"), (QVariantList{0, 1, 0, 0}));
    write(".Grade.EnableModels", 0, QVariantList{false, false, false});
}

void tst_CdGradeTags::modelRowEditReloadsLiveTags()
{
    grades();
    write(".Grade.MappingModel", 10, QVariantList{3.0, 20.0, 8.0, 80.0, 2.0, 0.0, 10.0, 20.0, 1.0, 2.0});
    write(".Grade.MappingIndex", 0, 1);
    QTRY_COMPARE(value(".Grade.MappingIndex"), QVariant(1));
    QTRY_COMPARE(value(".CdControl.Mapping.Model"), QVariant(2));
    write(".CdControl.Mapping.Model", 0, 1);
    QTRY_COMPARE(value(".Grade.MappingModel", 14), QVariant(1.0));

    // Another row: nothing live changes.
    write(".Grade.MappingModel", 24, 0.0);
    QTRY_COMPARE(value(".Grade.MappingModel", 24), QVariant(0.0));
    QCOMPARE(value(".CdControl.Mapping.Model"), QVariant(1));
    // The current row: the live tag follows.
    write(".Grade.MappingModel", 14, 3.0);
    QTRY_COMPARE(value(".CdControl.Mapping.Model"), QVariant(3));
    write(".Grade.MappingModel", 16, QVariantList{25.0, 35.0});
    QTRY_COMPARE(tag(".Shrinkage.Edges.Height"), (QVariantList{25.0, 35.0}));
}

void tst_CdGradeTags::indexesAndCountsStayWithinTables()
{
    grades();
    // Counts of 1 to 48, and no more than the grade entries.
    write(".NbrGradeModels", 0, QVariantList{0, 49, 5});
    QTRY_COMPARE(tag(".NbrGradeModels"), (QVariantList{1, 1, 3}));

    // A count raised at run time: the table keeps its three rows until the next start.
    write(".NbrGradeModels", 2, 4);
    QTRY_COMPARE(value(".NbrGradeModels", 2), QVariant(4));
    write(".Grade.MappingIndex", 0, 2);
    QTRY_COMPARE(value(".Grade.MappingIndex"), QVariant(2));
    write(".Grade.MappingIndex", 0, 3);
    QTRY_COMPARE(value(".Grade.MappingIndex"), QVariant(2));
    write(".Grade.MappingTable", 3, 3);
    QTRY_COMPARE(value(".Grade.MappingTable", 3), QVariant(0));
    write(".Grade.MappingTable", 3, 5);
    QTRY_COMPARE(value(".Grade.MappingTable", 3), QVariant(0));
    // A model write past the created rows is ignored as a whole: the current row (2) is
    // not reloaded.
    const QVariantList widths = tag(".Shrinkage.Edges.Width");
    write(".Grade.MappingModel", 28, QVariantList{7.0, 7.0, 7.0});
    QTRY_COMPARE(tag(".Grade.MappingModel").value(30), QVariant(7.0));
    QCOMPARE(tag(".Shrinkage.Edges.Width"), widths);
    write(".NbrGradeModels", 2, 3);
    QTRY_COMPARE(value(".NbrGradeModels", 2), QVariant(3));
}

QTEST_GUILESS_MAIN(tst_CdGradeTags)
#include "tst_cdgradetags.moc"
