// The overview page: what it shows for which actuator type and mode, its lamps and value
// labels, and what the operator's edits write.
#include "cdoperationfixture.h"

#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>

#include <QtTest/QtTest>

using cdoptest::CdOperationForm;

namespace {

// The group boxes that follow a mode or type, in the order of the rows' "shown" columns.
const char *const Groups[] = {
    "jorvGroupBoxProfileMixing",        "jorvGroupBoxMachineTrimWidth",       "jorvGroupBoxMachineTrimOffsets",
    "jorvGroupBoxDilutionPVs",          "jorvGroupBoxPressureDifference",     "jorvGroupBoxMachineFlowRatio",
    "jorvGroupBoxActuatorSystemRetracted", "jorvGroupBoxActuatorBreakerTripped",
};

// Returns the pixmap by value, so a label without a picture gives a null image instead of a null
// pointer. lampsShowTheirStones relies on that for its empty "stone" rows.
QImage image(const QLabel *label)
{
    return label->pixmap(Qt::ReturnByValue).toImage();
}

} // namespace

// The tests share the form behind ui(), so tags published by one row may still hold in the next.
// Each test therefore publishes the tags its result depends on before it looks at the form.
class tst_CdOperationOverview : public cdoptest::SharedFormTestCase
{
    Q_OBJECT
private slots:

    void partsShownForTypeAndModes_data()
    {
        QTest::addColumn<int>("actuatorType");
        QTest::addColumn<int>("trimMode");
        QTest::addColumn<int>("profileMode");
        QTest::addColumn<int>("flowRatioMode");
        QTest::addColumn<QString>("shown");  // one digit per entry of Groups
        QTest::newRow("type 4 hides dilution, on-sheet and contactor") << 4 << 0 << 0 << 1 << "00000000";
        // Digits count from 0 along Groups: the ones at positions 3 and 5 stand for the dilution
        // values and the flow ratio, and the other six boxes must be hidden.
        QTest::newRow("type 5 dilution, flow ratio") << 5 << 0 << 0 << 1 << "00010100";
        QTest::newRow("type 7 contactor and on-sheet") << 7 << 0 << 0 << 1 << "00000011";
        QTest::newRow("type 0 pressure difference") << 0 << 0 << 0 << 0 << "00011010";
        // Differs from the row above only in the flow ratio mode. Going from 0 to 2 moves the one
        // from position 4, pressure difference, to position 5, flow ratio, while dilution stays
        // shown.
        QTest::newRow("type 0 flow ratio act/remainder") << 0 << 0 << 0 << 2 << "00010110";
        // Trim mode 1 shows the offsets at position 2, and trim mode 2 in the next row shows the
        // total width at position 1. The two boxes are never expected together.
        QTest::newRow("trim offsets") << 1 << 1 << 0 << 1 << "00100010";
        QTest::newRow("total trim width") << 2 << 2 << 0 << 1 << "01000011";
        QTest::newRow("plain profiles mix") << 6 << 0 << 1 << 1 << "10000011";
        QTest::newRow("moisture profile mixes") << 10 << 0 << 2 << 3 << "10000010";
    }
    void partsShownForTypeAndModes()
    {
        QFETCH(int, actuatorType);
        QFETCH(int, trimMode);
        QFETCH(int, profileMode);
        QFETCH(int, flowRatioMode);
        QFETCH(QString, shown);
        // All four tags are set before any box is looked at, because the boxes follow different
        // tags and a value left from the previous row would distort the result.
        ui().publish(".CdControl.ActuatorType", actuatorType);
        ui().publish(".Machine.Display.TrimMode", trimMode);
        ui().publish(".Scanner.Profile.Mode", profileMode);
        ui().publish(".Machine.FlowRatio.CalcMode", flowRatioMode);
        // isVisibleTo asks whether the box would show if the form did, so the result doesn't
        // depend on the window being on screen. Every box is checked, so one that wrongly stays
        // visible fails as well. "shown" needs a digit for each entry of Groups.
        for (int i = 0; i < int(std::size(Groups)); ++i)
            QVERIFY2(ui().find<JorvGroupBoxWidget>(Groups[i])->isVisibleTo(ui().form()) == (shown.at(i) == '1'), Groups[i]);
    }

    void lampsShowTheirStones_data()
    {
        QTest::addColumn<QString>("lamp");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("stone");  // empty: no picture
        // Builds the row name from lamp and value, for example "jorvLabelMachineSheetBreak 1", so
        // a lamp can appear several times as long as its values differ.
        auto add = [](const char *lamp, const char *tag, int value, const char *stone) {
            QTest::addRow("%s %d", lamp, value) << QString::fromLatin1(lamp) << QString::fromLatin1(tag) << value
                                                << QString::fromLatin1(stone);
        };
        add("jorvLabelActuatorLinkStatus", ".Actuator.Link.Status", 0, ":/general/redStone.png");
        add("jorvLabelActuatorLinkStatus", ".Actuator.Link.Status", 1, ":/general/yellowStone.png");
        add("jorvLabelActuatorLinkStatus", ".Actuator.Link.Status", 2, ":/general/greenStone.png");
        add("jorvLabelScannerLinkStatus", ".Scanner.Link.Status", 2, ":/general/greenStone.png");
        // The sheet break lamp runs the other way from the link lamps: 1 is red and 0 is green,
        // whereas a link is red at 0 and green at 2.
        add("jorvLabelMachineSheetBreak", ".Machine.SheetBreak", 1, ":/general/redStone.png");
        add("jorvLabelMachineSheetBreak", ".Machine.SheetBreak", 0, ":/general/greenStone.png");
        add("jorvLabelActuatorSystemRetracted", ".Actuator.SystemRetracted", 2, "");
        add("jorvLabelActuatorBreakerTripped", ".Actuator.BreakerTripped", 1, ":/general/redStone.png");
    }
    void lampsShowTheirStones()
    {
        QFETCH(QString, lamp);
        QFETCH(QString, tag);
        QFETCH(int, value);
        QFETCH(QString, stone);
        // The sheet break tag is published as a bool and the others as int, though the table keeps
        // them all in one int column.
        const QVariant typed = tag == QLatin1String(".Machine.SheetBreak") ? QVariant(value != 0) : QVariant(value);
        ui().publish(qPrintable(tag), typed);
        auto *label = ui().find<JorvLabelWidget>(qPrintable(lamp));
        // An empty name expects no picture at all. Otherwise the resource is converted to the
        // pixel format of the label's image first, because the comparison of two images also takes
        // their format into account.
        if (stone.isEmpty())
            QVERIFY(image(label).isNull());
        else
            QCOMPARE(image(label), QImage(stone).convertToFormat(image(label).format()));
    }

    void valueLabelsFormat_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        // The row names quote the format being tested. newRow takes its name literally, unlike
        // addRow, so the percent signs are harmless. Here a double meets %d and must come out as
        // the whole number 31.
        QTest::newRow("transport delay %d") << "jorvLabelMachineTransportDelay" << ".Machine.TransportDelay"
                                            << QVariant(31.2) << "31";
        QTest::newRow("counter %d") << "jorvLabelCdControlCounter" << ".CdControl.Counter" << QVariant(3) << "3";
        // 1.256 has a third decimal that rounds up, so "1.26" tells rounding from cutting off,
        // which would give "1.25".
        QTest::newRow("pressure %.2f") << "jorvLabelMachinePressureDiff" << ".Machine.PressureDiff" << QVariant(1.256)
                                       << "1.26";
        QTest::newRow("flow ratio %.1f") << "jorvLabelMachineFlowRatio" << ".Machine.FlowRatio.Percent"
                                         << QVariant(12.34) << "12.3";
    }
    void valueLabelsFormat()
    {
        QFETCH(QString, label);
        QFETCH(QString, tag);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        ui().publish(qPrintable(tag), value);
        QCOMPARE(ui().find<JorvLabelWidget>(qPrintable(label))->text(), text);
    }

    void modeChoiceWritesItsValue()
    {
        auto *combo = ui().find<JorvComboBoxWidget>("jorvComboBoxActuatorGlobalMode");
        QCOMPARE(combo->count(), 4);
        QCOMPARE(combo->itemText(2), QStringLiteral("Manual"));
        cdoptest::choose(combo, 2);
        // The write has to be waited for before first() is called, as the list may still be empty
        // right after the choice.
        QVERIFY(ui().cd().waitForWrites(1));
        const guitest::WriteRequest write = ui().cd().writes().first();
        QCOMPARE(write.name, QStringLiteral("CD1.Actuator.GlobalMode"));
        QCOMPARE(write.values, JorvVArray{QVariant(2)});
        // The write must also come back as the tag's value, and that may take another turn of the
        // event loop, so it is polled.
        QTRY_COMPARE(ui().cd().value(QStringLiteral(".Actuator.GlobalMode")).toInt(), 2);
    }

    void upperTrimOffsetWritesElementOne()
    {
        // Trim mode 1 is the mode that shows the offset boxes. The line edit must be visible to
        // take the focus and the keys below.
        ui().publish(".Machine.Display.TrimMode", 1);
        // Two different values show which element the edit is bound to: the upper offset must read
        // 20, which is element 1.
        ui().publish(".Machine.Edges.TrimOffset", JorvVArray{QVariant(10.0), QVariant(20.0)});
        auto *upper = ui().find<JorvLineEditWidget>("jorvLineEditMachineTrimOffsetUpper");
        QCOMPARE(upper->text(), QStringLiteral("20"));
        upper->setFocus();
        // Selecting the old text lets the typed digits replace it. Without this they would be
        // added to the "20" already there.
        upper->selectAll();
        QTest::keyClicks(upper, QStringLiteral("35"));
        QTest::keyClick(upper, Qt::Key_Return);
        QVERIFY(ui().cd().waitForWrites(1));
        const guitest::WriteRequest write = ui().cd().writes().first();
        QCOMPARE(write.name, QStringLiteral("CD1.Machine.Edges.TrimOffset"));
        // Only the edited element is sent: index 1 with a single value, not the whole array. The
        // last check confirms that element 0 still holds 10.
        QCOMPARE(write.index, 1);
        QCOMPARE(write.values.size(), 1);
        // Compared as text, so the test accepts the value whether the edit sends a string or a
        // number.
        QCOMPARE(write.values.first().toString(), QStringLiteral("35"));
        QCOMPARE(ui().cd().value(QStringLiteral(".Machine.Edges.TrimOffset"), 0).toDouble(), 10.0);
    }

    void trimWidthTakesFiveCharacters()
    {
        QCOMPARE(ui().find<JorvLineEditWidget>("jorvLineEditMachineTrimWidth")->maxLength(), 5);
    }
};

QTEST_MAIN(tst_CdOperationOverview)
#include "tst_cdoperationoverview.moc"
