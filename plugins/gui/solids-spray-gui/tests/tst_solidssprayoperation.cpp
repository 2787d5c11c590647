// The three operating pages: what the main page's switches, fields and stones show and write,
// the setpoint tables and bars that write per zone, the feedbacks and profiles that only show,
// the marking of zones by status and mode, and the scales the histograms start with.
#include "solidssprayfixture.h"

#include <jorvwidgets/jorvhistogramwidget.h>
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvradiobuttonwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <qwt_column_symbol.h>

#include <QtTest/QtTest>

using sstest::SolidsSprayForm;

namespace {

// Pairs each switch widget with the tag it shows and writes. The row order matters: switchStates()
// returns states in this order, the expected lists in the tests are written in it, and
// switchesAreIndependent() uses the row number as its index. A row inserted in the middle shifts
// them all.
const char *const Switches[][2] = {
    {"jorvRadioButtonActFeedingValve", ".Act.FeedingValve"},
    {"jorvRadioButtonActFluidizationValve", ".Act.FluidizationValve"},
    {"jorvRadioButtonActFluidizationShaker", ".Act.FluidizationShaker"},
    {"jorvRadioButtonActHighVoltage", ".Act.HighVoltage"},
    {"jorvRadioButtonActSystemEnable", ".Act.SystemEnable"},
    {"jorvRadioButtonActSystemStandby", ".Act.SystemStandby"},
    {"jorvRadioButtonSetupWeightControl", ".Setup.SolidsWeightControl"},
};

// The histograms and the mode tag that hatches their bars.
const char *const Histograms[][3] = {
    {"tabMainOperation", "jorvHistogramOverviewSolidsWeight", ".Mode.ControlDisabled"},
    {"tabMainOperation", "jorvHistogramOverviewSolidsPercentage", ".Mode.ZoneDisabled"},
    {"tabFlowOperation", "jorvHistogramAtomizingFlow", ".Mode.ZoneDisabled"},
    {"tabFlowOperation", "jorvHistogramCombinedFlow", ".Mode.ZoneDisabled"},
    {"tabFlowProfiles", "jorvHistogramDosageAirFlow", ".Mode.ZoneDisabled"},
    {"tabFlowProfiles", "jorvHistogramSolidsAirFlow", ".Mode.ZoneDisabled"},
    {"tabFlowProfiles", "jorvHistogramSolidsFlow", ".Mode.ZoneDisabled"},
};

// The brush a bar is filled with. QwtColumnSymbol paints its box from the Window role of its
// palette, so this role tells a hatched bar from one in the state brush.
QBrush fill(const QwtColumnSymbol *symbol)
{
    return symbol->palette().brush(QPalette::Window);
}

// The label's pixmap as an image that can be compared pixel by pixel. A label without a pixmap
// gives a null image, which the tests use to recognise a lamp that shows nothing.
QImage picture(const QLabel *label)
{
    return label->pixmap(Qt::ReturnByValue).toImage();
}

// The expected lamp picture, from the general icons in the resources. QImage equality also
// requires equal formats, so callers convert this image to the format of the picture on the label
// before comparing.
QImage stone(const char *name)
{
    return QImage(QStringLiteral(":/general/%1.png").arg(QLatin1String(name)));
}

// Reads all the switches in one go, so that a single comparison also catches a switch that changed
// when it should not have. Entry i belongs to row i of Switches: with feeding valve and high
// voltage on, entries 0 and 3 are true.
QList<bool> switchStates(SolidsSprayForm &ss)
{
    QList<bool> states;
    for (const auto &s : Switches)
        states.append(ss.find<JorvRadioButtonWidget>(s[0])->isChecked());
    return states;
}

} // namespace

// Each test builds its own SolidsSprayForm, so values, writes and scales from one test do not
// reach the next. Where a slot has a twin ending in _data, Qt Test runs the twin first and then
// calls the slot once per row, which QFETCH reads by column name.
class tst_SolidsSprayOperation : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    // With the driver's defaults: feeding valve and high voltage on, retracted, link down.
    void mainPageShowsTheDefaults()
    {
        SolidsSprayForm ss;
        QTRY_COMPARE(switchStates(ss), (QList<bool>{true, false, false, true, false, false, false}));
        auto *onSheet = ss.find<JorvLabelWidget>("jorvLabelSystemOnSheet");
        // Wait for a picture first: the comparison below takes its target format from the shown
        // picture, and a null picture has no valid format to convert to.
        QTRY_VERIFY(!picture(onSheet).isNull());
        QCOMPARE(picture(onSheet), stone("redStone").convertToFormat(picture(onSheet).format()));
        QCOMPARE(ss.find<JorvLineEditWidget>("jorvLineEditActMachineSpeed")->text(), QStringLiteral("400"));
        QCOMPARE(ss.find<JorvLineEditWidget>("jorvLineEditActSheetWidth")->text(), QStringLiteral("3000"));
        QCOMPARE(ss.find<JorvLineEditWidget>("jorvLineEditActFeedingPressure")->text(), QStringLiteral("6"));
        // Row headers count zones from 1, while tag indices count from 0: "#2" is index 1.
        for (const char *table : {"jorvTableSolidsWeightSetpoints", "jorvTableSolidsPercentageSetpoints",
                                  "jorvTableAtomizingFlowSetpoints", "jorvTableCombinedFlowSetpoints",
                                  "jorvTableDosageAirFlow", "jorvTableSolidsAirFlow", "jorvTableSolidsFlow"}) {
            auto *cells = ss.find<JorvTableWidget>(table);
            QCOMPARE(guitest::headerTexts(cells, Qt::Vertical), (QStringList{"#1", "#2"}));
            QCOMPARE(guitest::columnTexts(cells), (QStringList{"0", "0"}));
        }
        // Filling the form from the tags must not echo anything back as a write.
        QCOMPARE(ss.cd().writes().size(), 0);
        // Status 0 takes the zones out of the state brush they start in, so the screenshot shows
        // the bars in their normal look.
        ss.publish(".Act.StatusBits", JorvVArray{0, 0});
        ss.publish(".Set.SolidsWeight", JorvVArray{2.5, 3.0});
        ss.publish(".Act.SolidsWeight", JorvVArray{2.4, 3.1});
        ss.publish(".Set.Percentage", JorvVArray{45.0, 52.0});
        ss.publish(".Act.Percentage", JorvVArray{45.0, 52.0});
        ss.showPage("tabMainOperation");
        sstest::saveScreenshot(ss.form(), QStringLiteral("mainoperation"));
    }

    // The system enable state is an integer: any value but 0 shows on; a click writes a bool.
    void systemEnableShowsAnyNonZeroAsOn()
    {
        SolidsSprayForm ss;
        auto *enable = ss.find<JorvRadioButtonWidget>("jorvRadioButtonActSystemEnable");
        ss.publish(".Act.SystemEnable", QVariant(3));
        QVERIFY(enable->isChecked());
        ss.publish(".Act.SystemEnable", QVariant(0));
        QVERIFY(!enable->isChecked());
        // Forget earlier writes, so that the check below counts the click alone. The switch is off
        // here, which is why the click writes true.
        ss.cd().clearWrites();
        enable->click();
        sstest::verifyOneWrite(ss, ".Act.SystemEnable", 0, QVariant(true));
        // The bool is written to an integer tag, so what reads back is 1.
        QTRY_COMPARE(ss.cd().value(QStringLiteral(".Act.SystemEnable")), QVariant(1));
    }

    // Each switch toggles its own tag alone; the others keep their states.
    void switchesAreIndependent_data()
    {
        QTest::addColumn<int>("which");
        for (int i = 0; i < int(std::size(Switches)); ++i)
            QTest::newRow(Switches[i][0]) << i;
    }
    void switchesAreIndependent()
    {
        QFETCH(int, which);
        SolidsSprayForm ss;
        // Wait for the defaults before taking the snapshot below; a snapshot of a half-filled form
        // would make the later comparisons fail for the wrong reason.
        QTRY_COMPARE(switchStates(ss), (QList<bool>{true, false, false, true, false, false, false}));
        QList<bool> expected = switchStates(ss);
        auto *button = ss.find<JorvRadioButtonWidget>(Switches[which][0]);
        button->click();
        // Only the clicked entry flips. For row 1, the fluidization valve, {true, false, false,
        // true, ...} becomes {true, true, false, true, ...}, and the second click brings back the
        // first list.
        expected[which] = !expected[which];
        sstest::verifyOneWrite(ss, Switches[which][1], 0, QVariant(expected.at(which)));
        QCOMPARE(switchStates(ss), expected);
        // Without this the first click's write would still be in the list when the second is
        // checked to be the only one.
        ss.cd().clearWrites();
        button->click();
        expected[which] = !expected[which];
        sstest::verifyOneWrite(ss, Switches[which][1], 0, QVariant(expected.at(which)));
        QCOMPARE(switchStates(ss), expected);
    }

    void stonesFollowTheirTags_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("picture");  // empty: no picture and no text
        QTest::newRow("running") << "jorvLabelSystemRunning" << ".Act.SystemRunning" << QVariant(true) << "greenStone";
        QTest::newRow("stopped") << "jorvLabelSystemRunning" << ".Act.SystemRunning" << QVariant(false) << "redStone";
        // The lamp is the inverse of its tag: it stands for "on sheet" while the tag says
        // "retracted", so 0 is green and 1 is red.
        QTest::newRow("on sheet") << "jorvLabelSystemOnSheet" << ".Act.SystemRetracted" << QVariant(0) << "greenStone";
        QTest::newRow("retracted") << "jorvLabelSystemOnSheet" << ".Act.SystemRetracted" << QVariant(1) << "redStone";
        QTest::newRow("link down") << "jorvLabelLinkConnected" << ".Link.Connected" << QVariant(0) << "redStone";
        QTest::newRow("link up") << "jorvLabelLinkConnected" << ".Link.Connected" << QVariant(1) << "greenStone";
        // The link lamp has pictures for 0 and 1 only; another value such as 2 leaves it blank
        // instead of falling back to one of the two colours.
        QTest::newRow("link 2") << "jorvLabelLinkConnected" << ".Link.Connected" << QVariant(2) << "";
    }
    void stonesFollowTheirTags()
    {
        QFETCH(QString, label);
        QFETCH(QString, tag);
        QFETCH(QVariant, value);
        QFETCH(QString, picture);
        SolidsSprayForm ss;
        auto *lamp = ss.find<JorvLabelWidget>(qPrintable(label));
        ss.publish(qPrintable(tag), value);
        // The fetched variable hides the helper of the same name, so the helper is called as
        // ::picture from here on.
        if (picture.isEmpty()) {
            QVERIFY(::picture(lamp).isNull());
            QCOMPARE(lamp->text(), QString());
        } else {
            QCOMPARE(::picture(lamp), stone(qPrintable(picture)).convertToFormat(::picture(lamp).format()));
        }
    }

    // A typed parameter is written as a number of the tag's type when the field is left.
    void parameterFieldWritesWhenLeft()
    {
        SolidsSprayForm ss;
        auto *width = ss.find<JorvLineEditWidget>("jorvLineEditActSheetWidth");
        guitest::typeAndLeave(width, QStringLiteral("2500"));
        sstest::verifyOneWrite(ss, ".Act.SheetWidth", 0, QVariant(2500.0));
        // The type is checked separately because QVariant equality converts between numeric types:
        // an int 2500 would compare equal to 2500.0.
        QCOMPARE(ss.cd().writes().first().values.first().userType(), int(QMetaType::Double));
        QTRY_COMPARE(ss.cd().value(QStringLiteral(".Act.SheetWidth")), QVariant(2500.0));
        QCOMPARE(width->text(), QStringLiteral("2500"));
    }

    // A setpoint cell writes at its zone's index, on each page that has one.
    void setpointCellWritesItsZone_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("tag");
        QTest::newRow("solids weight") << "jorvTableSolidsWeightSetpoints" << ".Set.SolidsWeight";
        QTest::newRow("solids percentage") << "jorvTableSolidsPercentageSetpoints" << ".Set.Percentage";
        QTest::newRow("atomizing flow") << "jorvTableAtomizingFlowSetpoints" << ".Set.AtomizingAirFlow";
        QTest::newRow("combined flows") << "jorvTableCombinedFlowSetpoints" << ".Set.CombinedAirFlows";
    }
    void setpointCellWritesItsZone()
    {
        QFETCH(QString, table);
        QFETCH(QString, tag);
        SolidsSprayForm ss;
        auto *cells = ss.find<JorvTableWidget>(qPrintable(table));
        // The cell to edit exists only once the table has its row per zone.
        QTRY_COMPARE(cells->rowCount(), 2);
        guitest::editCell(cells, 1, 0, QStringLiteral("2.5"));
        QVERIFY(ss.cd().waitForWrites(1));
        // Let a possible second request arrive before counting; checking right after the first
        // would miss a duplicate write.
        ss.cd().settle();
        const QList<guitest::WriteRequest> writes = ss.cd().writes();
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.first().name, sstest::prefix() + tag);
        QCOMPARE(writes.first().index, 1);
        QCOMPARE(writes.first().values.value(0).toDouble(), 2.5);
        // The other zone keeps 0.0: the request carries one value at index 1, not the whole array.
        QTRY_COMPARE(ss.cd().values(tag), (JorvVArray{0.0, 2.5}));
        QCOMPARE(cells->item(1, 0)->text(), QStringLiteral("2.5"));
    }

    // Feedbacks and profiles only show: no edit, no selection.
    void readOnlyTablesNeitherEditNorSelect_data()
    {
        QTest::addColumn<QString>("table");
        for (const char *table : {"jorvTableSolidsWeightFeedbacks", "jorvTableSolidsPercentageFeedbacks",
                                  "jorvTableAtomizingFlowFeedbacks", "jorvTableCombinedFlowFeedbacks",
                                  "jorvTableDosageAirFlow", "jorvTableSolidsAirFlow", "jorvTableSolidsFlow"})
            QTest::newRow(table) << table;
    }
    void readOnlyTablesNeitherEditNorSelect()
    {
        QFETCH(QString, table);
        SolidsSprayForm ss;
        auto *cells = ss.find<JorvTableWidget>(qPrintable(table));
        QTRY_COMPARE(cells->rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            QVERIFY(!(cells->item(row, 0)->flags() & Qt::ItemIsEditable));
            QVERIFY(!(cells->item(row, 0)->flags() & Qt::ItemIsSelectable));
        }
        // The edit is attempted despite the flags, to show that a changed cell text does not reach
        // the tag either.
        guitest::editCell(cells, 0, 0, QStringLiteral("7"));
        ss.cd().settle();
        QCOMPARE(ss.cd().writes().size(), 0);
    }

    // A dragged solids weight bar writes at its zone, rounded to 0.1 and kept within 0..5.
    void solidsWeightDragRoundsAndStaysOnScale_data()
    {
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("written");
        QTest::newRow("3.14 rounds to 3.1") << 3.14 << 3.1;
        // Rounding to 0.1 would leave 5.2 as it is, so this row exercises the limit and not the
        // rounding.
        QTest::newRow("above the scale stops at 5") << 5.2 << 5.0;
    }
    void solidsWeightDragRoundsAndStaysOnScale()
    {
        QFETCH(double, to);
        QFETCH(double, written);
        SolidsSprayForm ss;
        ss.showPage("tabMainOperation");
        auto *plot = ss.find<JorvHistogramWidget>("jorvHistogramOverviewSolidsWeight");
        QCOMPARE(plot->minimumY(), 0.0);
        QCOMPARE(plot->maximumY(), 5.0);
        ss.publish(".Set.SolidsWeight", JorvVArray{1.0, 2.0});
        // Bars are numbered from 1, so bar 2 is the zone at index 1. The drag starts at 2.0, the
        // setpoint just published for that zone.
        sstest::dragBar(plot, 2, 2.0, to);
        QVERIFY(ss.cd().waitForWrites(1));
        const guitest::WriteRequest write = ss.cd().writes().first();
        QCOMPARE(write.name, sstest::prefix() + QStringLiteral(".Set.SolidsWeight"));
        QCOMPARE(write.index, 1);
        // Compared with a tolerance, since a value rounded to tenths need not be the same double
        // as the literal 3.1.
        QVERIFY2(std::abs(write.values.value(0).toDouble() - written) < 1e-9, qPrintable(write.values.value(0).toString()));
        QTRY_VERIFY(std::abs(ss.cd().value(QStringLiteral(".Set.SolidsWeight"), 1).toDouble() - written) < 1e-9);
        // Dragging past the top must not stretch the scale.
        QCOMPARE(plot->maximumY(), 5.0);
    }

    // A flow setpoint bar writes too; a profile bar does not.
    void flowBarsWriteProfileBarsDoNot()
    {
        SolidsSprayForm ss;
        ss.showPage("tabFlowOperation");
        auto *atomizing = ss.find<JorvHistogramWidget>("jorvHistogramAtomizingFlow");
        ss.publish(".Set.AtomizingAirFlow", JorvVArray{20.0, 20.0});
        // A fixed scale that holds both the start of the drag, 20, and its end, 40.2.
        atomizing->setMinMaxY(0.0, 100.0);
        sstest::dragBar(atomizing, 1, 20.0, 40.2);
        QVERIFY(ss.cd().waitForWrites(1));
        QCOMPARE(ss.cd().writes().first().name, sstest::prefix() + QStringLiteral(".Set.AtomizingAirFlow"));
        QCOMPARE(ss.cd().writes().first().index, 0);
        // 40.2 is written as 40: this bar rounds more coarsely than the solids weight bar, whose
        // 0.1 step would have kept the 0.2.
        QCOMPARE(ss.cd().writes().first().values.value(0).toDouble(), 40.0);

        // Drop the atomizing write, so that the count of 0 below speaks for the profile bar alone.
        ss.cd().clearWrites();
        ss.showPage("tabFlowProfiles");
        ss.publish(".Act.SolidsFlow", JorvVArray{100.0, 120.0});
        auto *solids = ss.find<JorvHistogramWidget>("jorvHistogramSolidsFlow");
        QVERIFY(!solids->pickerActive());
        sstest::dragBar(solids, 1, 100.0, 300.0);
        ss.cd().settle();
        QCOMPARE(ss.cd().writes().size(), 0);
        QCOMPARE(ss.cd().value(QStringLiteral(".Act.SolidsFlow")), QVariant(100.0));
    }

    // Without saved properties the solids flow scale ends at 500; the other profiles at the
    // library's 100.
    void profileScalesWithoutSavedProperties()
    {
        SolidsSprayForm ss;
        // The scales are read before values are published, so they are the starting ones. The 180
        // and 210 published below would not fit a scale ending at 100.
        QCOMPARE(ss.find<JorvHistogramWidget>("jorvHistogramSolidsFlow")->maximumY(), 500.0);
        QCOMPARE(ss.find<JorvHistogramWidget>("jorvHistogramDosageAirFlow")->maximumY(), 100.0);
        QCOMPARE(ss.find<JorvHistogramWidget>("jorvHistogramSolidsAirFlow")->maximumY(), 100.0);
        ss.publish(".Act.StatusBits", JorvVArray{0, 0});
        ss.publish(".Act.DosageAirFlow", JorvVArray{42.0, 38.5});
        ss.publish(".Act.SolidsAirFlow", JorvVArray{21.0, 19.5});
        ss.publish(".Act.SolidsFlow", JorvVArray{180.0, 210.0});
        ss.showPage("tabFlowProfiles");
        sstest::saveScreenshot(ss.form(), QStringLiteral("flowprofiles"));
    }

    // Status bits (2 by default) draw a zone in the state brush; a set mode with status 0 hatches.
    void barsMarkStatusAndMode_data()
    {
        QTest::addColumn<QString>("histogram");
        QTest::addColumn<QString>("mode");
        for (const auto &h : Histograms)
            QTest::newRow(h[1]) << QString::fromLatin1(h[1]) << QString::fromLatin1(h[2]);
    }
    void barsMarkStatusAndMode()
    {
        QFETCH(QString, histogram);
        QFETCH(QString, mode);
        SolidsSprayForm ss;
        auto *bars = ss.find<JorvHistogramWidget>(qPrintable(histogram));
        // QBrush equality covers colour and pattern, so both brushes must match those of the form
        // exactly, including the alpha of 180 in the state brush.
        const QBrush hatched(Qt::black, Qt::BDiagPattern);
        const QBrush state(QColor(255, 255, 127, 180));
        const JorvHistogram *first = bars->series(0);
        QVERIFY(first);
        // No status has been published yet, so both zones still carry the default status and show
        // the state brush.
        QCOMPARE(fill(first->symbolFor(0)), state);
        QCOMPARE(fill(first->symbolFor(1)), state);

        // Status has to be cleared before the mode can show, because a non-zero status takes
        // precedence over the hatching.
        ss.publish(".Act.StatusBits", JorvVArray{0, 0});
        ss.publish(qPrintable(mode), JorvVArray{false, true});
        // Covers up to two series and stops early at a histogram that has only one. Zone 0, with
        // status 0 and its mode off, must show neither of the two marks.
        for (int s = 0; s < 2 && bars->series(s); ++s) {
            QCOMPARE(fill(bars->series(s)->symbolFor(1)), hatched);
            QVERIFY(fill(bars->series(s)->symbolFor(0)) != hatched);
            QVERIFY(fill(bars->series(s)->symbolFor(0)) != state);
        }
        // The mode of zone 1 is still set, yet status 4 brings back the state brush: status wins
        // over mode, and a value other than the default 2 counts too.
        ss.publish(".Act.StatusBits", JorvVArray{0, 4});
        QCOMPARE(fill(first->symbolFor(1)), state);
    }

    // The flow operation page with values, for the help page.
    void flowOperationScreenshot()
    {
        SolidsSprayForm ss;
        ss.publish(".Act.StatusBits", JorvVArray{0, 0});
        ss.publish(".Set.AtomizingAirFlow", JorvVArray{30.0, 32.0});
        ss.publish(".Act.AtomizingAirFlow", JorvVArray{29.4, 32.3});
        ss.publish(".Set.CombinedAirFlows", JorvVArray{80.0, 75.0});
        ss.publish(".Act.CombinedAirFlows", JorvVArray{78.9, 76.2});
        ss.showPage("tabFlowOperation");
        // The page as pictured: each table holds its own tag's values.
        QVERIFY(ss.find<QWidget>("tabFlowOperation")->isVisible());
        // The four published arrays share no values, so a table bound to the wrong tag would show
        // up here.
        QCOMPARE(guitest::columnTexts(ss.find<JorvTableWidget>("jorvTableCombinedFlowFeedbacks")),
                 (QStringList{"78.9", "76.2"}));
        QCOMPARE(guitest::columnTexts(ss.find<JorvTableWidget>("jorvTableAtomizingFlowFeedbacks")),
                 (QStringList{"29.4", "32.3"}));
        sstest::saveScreenshot(ss.form(), QStringLiteral("flowoperation"));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_SolidsSprayOperation)
#include "tst_solidssprayoperation.moc"
