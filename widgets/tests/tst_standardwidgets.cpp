/*
 * Runs the standard widgets against live tags and checks both directions: an update must change
 * what the widget shows, and a user action must reach the stored value. A test publishes a tag
 * with its first values, configures the widget, binds it and compares at once, because the first
 * values are shown during the bind. Later changes cross threads, so an expected change is polled
 * for with the QTRY macros, while settle() comes before a check that nothing happened. Counting
 * RequestedUpdateCompleted tells real writes from updates that are only displayed.
 */
#include "widgettestutil.h"

#include <jorvwidgets/jorvcheckboxwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvlcdnumberwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvlistwidget.h>
#include <jorvwidgets/jorvnumericwidget.h>
#include <jorvwidgets/jorvprogressbarwidget.h>
#include <jorvwidgets/jorvpushbuttonwidget.h>
#include <jorvwidgets/jorvradiobuttonwidget.h>
#include <jorvwidgets/jorvsliderwidget.h>

#include <jorvcore/settings/jorvsettings.h>

#include <QtGui/QImage>
#include <QtTest/QtTest>

using namespace widgettest;

namespace {

// A line edit in a shown window, beside a plain edit that takes the focus when it is left.
struct EditWindow : QWidget
{
    // Both edits are children of the window, which deletes them. They are created before the
    // constructor body runs, so they already exist when show() makes the window and its children
    // visible; a child added later would stay hidden.
    JorvLineEditWidget *edit = new JorvLineEditWidget(this);
    QLineEdit *other = new QLineEdit(this);
    EditWindow()
    {
        // Moved down so that the two edits do not lie on top of each other. The window is shown
        // because its edits can take the focus only in a visible window.
        other->move(0, 40);
        show();
    }
};

} // namespace

// Each standard widget shows its element of a live tag and writes back what the user
// does; writes travel to the publisher's thread and come back as updates.
class tst_StandardWidgets : public QObject
{
    Q_OBJECT

private slots:
    void checkBoxShowsWritesAndInverts();
    void checkBoxReadOnlySpringsBack();
    void checkBoxWatchdog();
    void radioButtonWrites();
    void pushButtonWritesPressAndRelease();
    void updateOutsideWindowOnlyColours();
    void lcdNumberThreshold();
    void progressBarIgnoresText();
    void numericWritesUserStepsOnly();
    void numericOutOfRangeIsNotWrittenBack();
    void sliderWidensRangeAndReadOnly();
    void labelFormats_data();
    void labelFormats();
    void labelConditionsAndPictures();
    void lineEditItemsAndBits_data();
    void lineEditItemsAndBits();
    void lineEditReturnWritesOnce();
    void typedTextTakesTheTagsType_data();
    void typedTextTakesTheTagsType();
    void comboBoxIndexAndTexts();
    void groupBoxValues();
    void listBuildsEditsAndMarkers();
    void indexAndCountWindow();
};

void tst_StandardWidgets::checkBoxShowsWritesAndInverts()
{
    PublisherThread publisher;
    // The two elements differ, so a box that ignored its index and showed element 0 would fail the
    // first check.
    publisher.publish(QStringLiteral("T.Flags"), JorvVArray{QVariant(false), QVariant(true)});
    JorvCheckBoxWidget box;
    box.setIndex(1);
    // The subscription is declared after the publisher and the widget and is therefore destroyed
    // before them. The other tests keep this order too.
    auto subscription = bind(&box, QStringLiteral("T.Flags"));
    QVERIFY(box.isChecked());

    publisher.update(QVariant(false), 1);
    QTRY_VERIFY(!box.isChecked());

    box.setInverted(true);  // shows the logical value inverted at once
    QVERIFY(box.isChecked());
    box.click();            // unchecks: the logical value becomes true
    QTRY_COMPARE(publisher.value(1), QVariant(true));
    // The neighbouring element is unchanged, so the write went to the widget's own index only.
    QCOMPARE(publisher.value(0), QVariant(false));
    // Logical true is shown unchecked while inverted. The box already looks that way, so there is
    // no change to poll for and settle() is needed before the check.
    publisher.update(QVariant(true), 1);
    publisher.settle();
    QVERIFY(!box.isChecked());
}

void tst_StandardWidgets::checkBoxReadOnlySpringsBack()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.ReadOnly"), JorvVArray{QVariant(true)});
    JorvCheckBoxWidget box;
    box.setReadOnly(true);
    auto subscription = bind(&box, QStringLiteral("T.ReadOnly"));
    QVERIFY(box.isChecked());
    box.click();
    // Checked without waiting: the toggle made by click() must be undone before click() returns.
    QVERIFY(box.isChecked());
    publisher.settle();
    QCOMPARE(publisher.value(0), QVariant(true));
}

void tst_StandardWidgets::checkBoxWatchdog()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Heartbeat"), JorvVArray{QVariant(5)});
    JorvCheckBoxWidget box;
    // With a time above 0 the box no longer shows the value but whether the value keeps changing
    // within that many milliseconds.
    box.setWatchdogTime(300);
    QCOMPARE(box.watchdogTime(), 300);
    auto subscription = bind(&box, QStringLiteral("T.Heartbeat"));
    QVERIFY(box.isChecked());  // the counter changed from 0 to 5: alive

    QElapsedTimer clock;
    // Started before the update, so the measured time cannot be shorter than the wait that the
    // update begins.
    clock.start();
    publisher.update(QVariant(6));
    QTRY_VERIFY(!box.isChecked());        // no further change: the watchdog runs out
    // The bound lies below 300 because a Qt timer of default precision may fire up to five percent
    // early, here at 285 ms.
    QVERIFY(clock.elapsed() >= 250);
    publisher.update(QVariant(6));        // the same value does not restart it
    publisher.settle();
    QVERIFY(!box.isChecked());
    publisher.update(QVariant(7));
    QTRY_VERIFY(box.isChecked());

    box.setWatchdogTime(0);               // back to a plain boolean display
    QCOMPARE(box.watchdogTime(), 0);
    publisher.update(QVariant(1));
    QTRY_VERIFY(box.isChecked());
    publisher.update(QVariant(0));
    QTRY_VERIFY(!box.isChecked());
}

void tst_StandardWidgets::radioButtonWrites()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Radio"), JorvVArray{QVariant(false)});
    JorvRadioButtonWidget radio;
    radio.setAutoExclusive(false);  // alone, an exclusive radio button cannot be unchecked
    auto subscription = bind(&radio, QStringLiteral("T.Radio"));
    QVERIFY(!radio.isChecked());
    radio.click();
    QTRY_COMPARE(publisher.value(0), QVariant(true));
    publisher.update(QVariant(false));
    QTRY_VERIFY(!radio.isChecked());
}

void tst_StandardWidgets::pushButtonWritesPressAndRelease()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Button"), JorvVArray{QVariant(false)});
    JorvPushButtonWidget button;
    // QTest presses the middle of the widget when no position is given, so the button gets a
    // definite size.
    button.resize(80, 30);
    auto subscription = bind(&button, QStringLiteral("T.Button"));

    QSignalSpy writes(publisher.publication(), &jvl::Publication::RequestedUpdateCompleted);
    QTest::mousePress(&button, Qt::LeftButton);
    // Waiting here keeps the release from overwriting the value before true has been seen.
    QTRY_COMPARE(publisher.value(0), QVariant(true));
    QTest::mouseRelease(&button, Qt::LeftButton);
    QTRY_COMPARE(publisher.value(0), QVariant(false));
    QCOMPARE(writes.count(), 2);

    QSignalSpy enabled(&button, &JorvPushButtonWidget::enableDownByData);
    button.setEnableDownByData(true);
    QCOMPARE(enabled.count(), 1);
    publisher.update(QVariant(true));
    // No mouse is involved now: the tag's value alone holds the button down.
    QTRY_VERIFY(button.isDown());
}

void tst_StandardWidgets::updateOutsideWindowOnlyColours()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Short"), JorvVArray{QVariant(1)});
    JorvProgressBarWidget bar;
    bar.setIndex(3);
    // Set by hand and different from the tag's 1, so taking over a value from the wrong element
    // would show.
    bar.setValue(42);
    auto subscription = bind(&bar, QStringLiteral("T.Short"));  // the array does not reach index 3
    QCOMPARE(bar.value(), 42);
    publisher.remove();
    // Removing the tag still reaches a widget whose index lies outside the array, but only its
    // colour changes; the number stays.
    QTRY_COMPARE(bar.palette().color(bar.backgroundRole()), QColor(Qt::red));
    QCOMPARE(bar.value(), 42);
}

void tst_StandardWidgets::lcdNumberThreshold()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Lcd"), JorvVArray{QVariant(1.0)});
    JorvLCDNumberWidget lcd;
    lcd.setDigitCount(10);
    auto subscription = bind(&lcd, QStringLiteral("T.Lcd"));
    QCOMPARE(lcd.value(), 1.0);
    // A change of 0.0000005 is too small to be displayed, while the later 0.00001 is shown. The
    // threshold lies between the two. QCOMPARE accepts doubles that differ by about one part in
    // 10^12, so it can tell both values from 1.0.
    publisher.update(QVariant(1.0000005));
    publisher.settle();
    QCOMPARE(lcd.value(), 1.0);
    publisher.update(QVariant(1.00001));
    QTRY_COMPARE(lcd.value(), 1.00001);
}

void tst_StandardWidgets::progressBarIgnoresText()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Progress"), JorvVArray{QVariant(40)});
    JorvProgressBarWidget bar;
    auto subscription = bind(&bar, QStringLiteral("T.Progress"));
    QCOMPARE(bar.value(), 40);
    // Sent just before a usable number: reaching 60 shows that the bar goes on following the tag
    // after a text it cannot use.
    publisher.update(QVariant(QStringLiteral("not a number")));
    publisher.update(QVariant(60));
    QTRY_COMPARE(bar.value(), 60);
}

void tst_StandardWidgets::numericWritesUserStepsOnly()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Numeric"), JorvVArray{QVariant(1.0)});
    JorvNumericWidget spin;
    spin.setDecimals(2);
    spin.setSingleStep(0.01);
    // Set before binding, since a spin box clamps every value to its range, including the first
    // one delivered.
    spin.setRange(-100, 100);
    auto subscription = bind(&spin, QStringLiteral("T.Numeric"));
    QCOMPARE(spin.value(), 1.0);
    QSignalSpy writes(publisher.publication(), &jvl::Publication::RequestedUpdateCompleted);

    // One step of 0.01 takes 1.0 to 1.01. It counts as a user action and must produce exactly one
    // write.
    spin.stepUp();
    QTRY_COMPARE(publisher.value(0).toDouble(), 1.01);
    QCOMPARE(writes.count(), 1);
    publisher.update(QVariant(2.5));  // shown, never written back
    QTRY_COMPARE(spin.value(), 2.5);
    publisher.settle();
    QCOMPARE(writes.count(), 1);
}

void tst_StandardWidgets::numericOutOfRangeIsNotWrittenBack()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Limit"), JorvVArray{QVariant(5.0)});
    JorvNumericWidget spin;
    spin.setRange(0, 10);
    auto subscription = bind(&spin, QStringLiteral("T.Limit"));
    QSignalSpy writes(publisher.publication(), &jvl::Publication::RequestedUpdateCompleted);
    // The spin box clamps 150 to 10, so its own value changes from 5 to 10. Taking that change for
    // user input would overwrite the tag with 10.
    publisher.update(QVariant(150.0));
    QTRY_COMPARE(spin.value(), 10.0);  // shown clamped
    publisher.settle();
    QCOMPARE(writes.count(), 0);       // the configuration keeps 150
    QCOMPARE(publisher.value(0).toDouble(), 150.0);
}

void tst_StandardWidgets::sliderWidensRangeAndReadOnly()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Slider"), JorvVArray{QVariant(10)});
    JorvSliderWidget slider;
    slider.setRange(0, 100);
    auto subscription = bind(&slider, QStringLiteral("T.Slider"));
    QCOMPARE(slider.value(), 10);
    // A plain slider would stop at 100. This one raises its maximum to 150 first, and the update
    // to -5 lowers the minimum in the same way.
    publisher.update(QVariant(150));
    QTRY_COMPARE(slider.maximum(), 150);
    QCOMPARE(slider.value(), 150);
    publisher.update(QVariant(-5));
    QTRY_COMPARE(slider.minimum(), -5);

    slider.setValue(20);  // the user moves it
    QTRY_COMPARE(publisher.value(0), QVariant(20));
    slider.setReadOnly(true);
    QSignalSpy writes(publisher.publication(), &jvl::Publication::RequestedUpdateCompleted);
    // In read-only mode the slider goes back to the tag's 20 before setValue() returns, and
    // nothing is sent.
    slider.setValue(70);
    QCOMPARE(slider.value(), 20);
    publisher.settle();
    QCOMPARE(writes.count(), 0);
}

void tst_StandardWidgets::labelFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("%.2f") << "%.2f" << QVariant(3.14159) << "3.14";
    QTest::newRow("%d") << "%d" << QVariant(42) << "42";
    // 5000000000 does not fit into 32 bits, so the conversion has to be widened to 64 bits even
    // though the format says only %d. The same holds for the hexadecimal row below.
    QTest::newRow("%d of a 64-bit value") << "%d" << QVariant(qlonglong(5000000000LL)) << "5000000000";
    QTest::newRow("%x of a 64-bit value") << "%x" << QVariant(qlonglong(0x1234567890LL)) << "1234567890";
    // Width 5 pads 7 with four spaces, and the space in the format makes it five. The length
    // modifier in the format must not disturb the result.
    QTest::newRow("%5ld with text") << "Zone %5ld" << QVariant(7) << "Zone     7";
    QTest::newRow("%s") << "%s" << QVariant(QStringLiteral("run")) << "run";
    QTest::newRow("%c takes one character") << "%c" << QVariant(QStringLiteral("xyz")) << "x";
    QTest::newRow("unit after the value") << "%.1f mm" << QVariant(2.375) << "2.4 mm";
    // There is one value, so a format asking for two is refused and the label keeps its text. The
    // next row is refused as well: %n prints nothing but stores a count through a pointer
    // argument.
    QTest::newRow("two conversions are not used") << "%d %d" << QVariant(1) << "before";
    QTest::newRow("%n is not used") << "%n" << QVariant(1) << "before";
    QTest::newRow("not a number") << "%d" << QVariant(QStringLiteral("x")) << "before";
}

void tst_StandardWidgets::labelFormats()
{
    QFETCH(QString, format);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);

    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Format"), JorvVArray{value});
    // The starting text shows up unchanged in the rows whose format or value cannot be used.
    JorvLabelWidget label(QStringLiteral("before"));
    // The format has to be set before the bind, because the value delivered there is the only one
    // in this test.
    label.setFormatString(format);
    auto subscription = bind(&label, QStringLiteral("T.Format"));
    QCOMPARE(label.text(), shown);
}

void tst_StandardWidgets::labelConditionsAndPictures()
{
    // The home directory is redirected before the storage path is asked for, and the temporary
    // directory removes itself at the end of the test.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    // The file picture is 8 by 8 and the condition's picture 4 by 4, so the size tells which of
    // them the label shows.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);

    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Cond"), JorvVArray{QVariant(0)});
    JorvLabelWidget label;
    QPixmap picture(4, 4);
    picture.fill(Qt::blue);
    label.setCondition1Value(0);
    label.setProperty("condition1pixmap", QVariant(picture));
    // Makes condition 1 show its picture, so value 0 gives the blue square and value 1 the text
    // "Running".
    label.setCondition1UseJpg(true);
    label.setCondition2Value(1);
    label.setCondition2Text(QStringLiteral("Running"));
    // Empties the label before binding, so the picture checked next can only come from the tag's 0
    // matching condition 1.
    label.clear();
    auto subscription = bind(&label, QStringLiteral("T.Cond"));
    // pixmap() returns a null pointer while the label shows text, so the pointer is tested before
    // the picture.
    QVERIFY(label.pixmap() && !label.pixmap()->isNull());
    QCOMPARE(label.pixmap()->size(), QSize(4, 4));
    publisher.update(QVariant(1));
    QTRY_COMPARE(label.text(), QStringLiteral("Running"));
    // A condition of empty text after a picture shows nothing.
    label.setCondition3Value(2);
    label.setCondition3Text(QString());
    // Back to 0 first, so that a picture is on display when the empty text of condition 3 has to
    // replace it.
    publisher.update(QVariant(0));
    QTRY_VERIFY(label.pixmap() && !label.pixmap()->isNull());
    publisher.update(QVariant(2));
    QTRY_VERIFY(!label.pixmap() || label.pixmap()->isNull());
    QCOMPARE(label.text(), QString());

    // A text naming a picture in the storage directory shows it; paths are refused.
    const QString storage = jvl::JorvSettings::pathOfStorage();
    QVERIFY(QDir().mkpath(storage));
    QVERIFY(image.save(storage + QStringLiteral("/valve.png")));
    QVERIFY(image.save(home.path() + QStringLiteral("/outside.png")));
    publisher.update(QVariant(QStringLiteral("valve.png")));
    QTRY_VERIFY(label.pixmap() && label.pixmap()->size() == QSize(8, 8));
    // An absolute path to an image that exists, a climb out of the directory, and a path that
    // would shorten to valve.png. Each contains a separator and is shown as plain text.
    const QStringList refused{home.path() + QStringLiteral("/outside.png"),
                              QStringLiteral("../outside.png"), QStringLiteral("sub/../valve.png")};
    for (const QString &path : refused) {
        publisher.update(QVariant(path));
        QTRY_COMPARE(label.text(), path);
    }
    publisher.update(QVariant(QStringLiteral("no such picture")));
    QTRY_COMPARE(label.text(), QStringLiteral("no such picture"));
}

void tst_StandardWidgets::lineEditItemsAndBits_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<bool>("bits");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("item 1") << "off;on" << false << 1 << "on";
    QTest::newRow("beyond the items") << "off;on" << false << 5 << "5";
    // 5 is binary 101, so bits 0 and 2 are set. The first item is the text for no bit at all,
    // which makes bit n show item n + 1: A for bit 0 and C for bit 2.
    QTest::newRow("bits 0 and 2") << "none;A;B;C" << true << 5 << "A | C";
    QTest::newRow("no bit") << "none;A;B;C" << true << 0 << "none";
    QTest::newRow("no items") << "" << false << 3 << "3";
}

void tst_StandardWidgets::lineEditItemsAndBits()
{
    QFETCH(QString, items);
    QFETCH(bool, bits);
    QFETCH(int, value);
    QFETCH(QString, shown);

    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Items"), JorvVArray{QVariant(value)});
    JorvLineEditWidget edit;
    // The row without items leaves the setter uncalled and so covers an edit that never had any.
    if (!items.isEmpty())
        edit.setItemsStringList(items);
    edit.setItemsAsBitArray(bits);
    auto subscription = bind(&edit, QStringLiteral("T.Items"));
    QCOMPARE(edit.text(), shown);
    QCOMPARE(edit.getItemsStringList(), items);
}

void tst_StandardWidgets::lineEditReturnWritesOnce()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Text"), JorvVArray{QVariant(QStringLiteral("a"))});
    EditWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    JorvLineEditWidget *edit = window.edit;
    QLineEdit *other = window.other;
    auto subscription = bind(edit, QStringLiteral("T.Text"));
    QCOMPARE(edit->text(), QStringLiteral("a"));
    QSignalSpy writes(publisher.publication(), &jvl::Publication::RequestedUpdateCompleted);

    edit->setFocus();
    // Typing replaces the selected "a"; without the selection the field would hold both the old
    // and the new text.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("12"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(publisher.value(0), QVariant(QStringLiteral("12")));
    // Losing the focus also commits an edit, so a second write here would raise the count to 2.
    edit->setFocus();
    other->setFocus();  // leaving again without a change writes nothing
    publisher.settle();
    QCOMPARE(writes.count(), 1);

    edit->setReadOnly(true);
    edit->setFocus();
    // Text set while read-only must not be written when the focus leaves, so the count stays at 1.
    edit->setText(QStringLiteral("ignored"));
    other->setFocus();
    publisher.settle();
    QCOMPARE(writes.count(), 1);
}

// A typed text is written as a number of the tag's type; a text that is none is not written,
// and the field shows the tag's value again.
void tst_StandardWidgets::typedTextTakesTheTagsType_data()
{
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("stored");  // the tag's value afterwards
    QTest::addColumn<QString>("shown");  // the refused rows' field afterwards
    // Spaces around a number are ignored. Accepted rows leave "shown" empty because the test
    // compares the field only after a refusal.
    QTest::newRow("int") << QVariant(3) << " 12 " << QVariant(12) << "";
    // A decimal notation is accepted for an int tag as long as the value is whole; 2.5 below is
    // refused, not rounded.
    QTest::newRow("int written with decimals") << QVariant(3) << "12.0" << QVariant(12) << "";
    QTest::newRow("int, a word") << QVariant(3) << "fast" << QVariant(3) << "3";
    QTest::newRow("int, a fraction") << QVariant(3) << "2.5" << QVariant(3) << "3";
    // The largest 32-bit int is 2147483647, so this is refused instead of wrapping round.
    QTest::newRow("int, too large") << QVariant(3) << "3000000000" << QVariant(3) << "3";
    QTest::newRow("unsigned, negative") << QVariant(7u) << "-1" << QVariant(7u) << "7";
    // 2147483648 is one more than an int can hold but fits an unsigned int, so the conversion must
    // not go through int.
    QTest::newRow("unsigned, bit 31") << QVariant(7u) << "2147483648" << QVariant(2147483648u) << "";
    QTest::newRow("double") << QVariant(1.5) << "0.25" << QVariant(0.25) << "";
    QTest::newRow("double, a word") << QVariant(1.5) << "half" << QVariant(1.5) << "1.5";
    // Qt reads "inf" as a valid double, so an infinite result needs a refusal of its own.
    QTest::newRow("double, not finite") << QVariant(1.5) << "inf" << QVariant(1.5) << "1.5";
    QTest::newRow("text") << QVariant(QStringLiteral("COM4")) << "COM5" << QVariant(QStringLiteral("COM5")) << "";
}

void tst_StandardWidgets::typedTextTakesTheTagsType()
{
    QFETCH(QVariant, initial);
    QFETCH(QString, typed);
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    PublisherThread publisher;
    // The tag is published with the type of its first value, and the typed text has to be
    // converted to that type.
    publisher.publish(QStringLiteral("T.Typed"), JorvVArray{initial},
                      UserDataProperty(QStringLiteral("/"), 1, 1, initial.type(), false));
    EditWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    JorvLineEditWidget *edit = window.edit;
    QLineEdit *other = window.other;
    auto subscription = bind(edit, QStringLiteral("T.Typed"));
    QSignalSpy writes(publisher.publication(), &jvl::Publication::RequestedUpdateCompleted);
    edit->setFocus();
    edit->setText(typed);
    // Moving the focus away commits the text here; no Return key is pressed.
    other->setFocus();
    publisher.settle();
    // A row whose stored value equals the initial one is a refusal, so no write may be counted at
    // all.
    QCOMPARE(writes.count(), stored == initial ? 0 : 1);
    QCOMPARE(publisher.value(0), stored);
    // Compared separately because Qt 5 variants convert when compared: the text "12" would equal
    // the number 12.
    QCOMPARE(publisher.value(0).type(), initial.type());
    if (stored == initial)
        QCOMPARE(edit->text(), shown);
}

void tst_StandardWidgets::comboBoxIndexAndTexts()
{
    PublisherThread modePublisher;
    PublisherThread textPublisher;
    modePublisher.publish(QStringLiteral("T.Mode"), JorvVArray{QVariant(0)});
    textPublisher.publish(QStringLiteral("T.ModeTexts"),
                          JorvVArray{QVariant(QStringLiteral("Off")), QVariant(QStringLiteral("Manual")),
                                     QVariant(QStringLiteral("Auto"))});
    JorvComboBoxWidget combo;
    // The first name is the tag with the index, the second the tag with the texts. The last
    // argument of bind() is the position in this list.
    combo.setNames(QStringLiteral("T.Mode;T.ModeTexts"));
    // Bound first, so the entries already exist when the index arrives.
    auto texts = bind(&combo, QStringLiteral("T.ModeTexts"), 1);
    auto mode = bind(&combo, QStringLiteral("T.Mode"), 0);
    QCOMPARE(combo.count(), 3);
    QCOMPARE(combo.itemText(2), QStringLiteral("Auto"));

    modePublisher.update(QVariant(2));
    QTRY_COMPARE(combo.currentIndex(), 2);
    // Only entries 0 to 2 exist, so index 7 leaves the selection at 2.
    modePublisher.update(QVariant(7));  // remembered, not selected
    modePublisher.settle();
    QCOMPARE(combo.currentIndex(), 2);

    QSignalSpy writes(modePublisher.publication(), &jvl::Publication::RequestedUpdateCompleted);
    // Qt emits activated() for a choice by the user and not for setCurrentIndex(). Emitting it
    // directly therefore tests the write without opening the list.
    combo.activated(1);  // the user's choice
    QTRY_COMPARE(modePublisher.value(0), QVariant(1));
    QCOMPARE(writes.count(), 1);

    // One changed element renames its own entry.
    textPublisher.update(QVariant(QStringLiteral("Hand")), 1);
    QTRY_COMPARE(combo.itemText(1), QStringLiteral("Hand"));
}

void tst_StandardWidgets::groupBoxValues()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Group"), JorvVArray{QVariant(1)});
    QWidget window;
    auto *group = new JorvGroupBoxWidget(&window);
    group->setValues(QStringLiteral("1, 3"));
    // isVisible() is true only if the parents are visible as well, so the window must be shown
    // before the group can be judged.
    window.show();
    auto subscription = bind(group, QStringLiteral("T.Group"));
    QVERIFY(group->isVisible());
    publisher.update(QVariant(2));
    QTRY_VERIFY(!group->isVisible());
    publisher.update(QVariant(3));
    QTRY_VERIFY(group->isVisible());
    group->setInverted(true);
    // 1 is in the list of values and would show the group; inverted, it hides it.
    publisher.update(QVariant(1));
    QTRY_VERIFY(!group->isVisible());
}

void tst_StandardWidgets::listBuildsEditsAndMarkers()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.List"), numbers(22, 0.0),
                      UserDataProperty(QStringLiteral("/"), 1, 22, QVariant::Double, false));
    JorvListWidget list;
    // Item r stands for element 10 + r, so item 0 shows element 10.
    list.setIndex(10);
    auto subscription = bind(&list, QStringLiteral("T.List"));
    QCOMPARE(list.count(), 22);  // a first delivery builds one item per element
    QCOMPARE(list.item(0)->text(), QStringLiteral("10"));  // doubles as display texts

    const QImage tenth = JorvListWidget::markerIcon(0, 10).toImage();
    const QImage first = JorvListWidget::markerIcon(0, 1).toImage();
    QCOMPARE(tenth.size(), QSize(16, 12));
    // The rightmost pixel of the top row is yellow in the marker for 10 and light grey in the
    // marker for 1.
    QCOMPARE(QColor(tenth.pixel(15, 0)), QColor(Qt::yellow));
    QCOMPARE(QColor(first.pixel(15, 0)), QColor(Qt::lightGray));

    // Elements 13 and 14 are items 3 and 4. Item 2, which is element 12, must keep its text.
    publisher.update(JorvVArray{QVariant(3.5), QVariant(4.5)}, 13);
    QTRY_COMPARE(list.item(3)->text(), QStringLiteral("3.5"));
    QCOMPARE(list.item(4)->text(), QStringLiteral("4.5"));
    QCOMPARE(list.item(2)->text(), QStringLiteral("12"));

    QSignalSpy writes(publisher.publication(), &jvl::Publication::RequestedUpdateCompleted);
    list.setCurrentRow(2);
    // Changing the text from code counts as an edit of the current row: it is written to element
    // 10 + 2 = 12, and the row then stops being current.
    list.item(2)->setText(QStringLiteral("7.25"));
    QTRY_COMPARE(publisher.value(12), QVariant(QStringLiteral("7.25")));
    QCOMPARE(list.currentRow(), -1);
    publisher.settle();
    QCOMPARE(writes.count(), 1);  // the update coming back is not written again

    // Lists and string lists as element texts.
    publisher.update(JorvVArray{QVariant(QVariantList{1, 2}), QVariant(QStringList{"a", "b"})}, 10);
    QTRY_COMPARE(list.item(0)->text(), QStringLiteral("Matrix [1][2]"));
    QCOMPARE(list.item(1)->text(), QStringLiteral("StringList [a][b]"));
}

void tst_StandardWidgets::indexAndCountWindow()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("T.Window"), numbers(8, 0.0));
    JorvLCDNumberWidget lcd;
    lcd.setIndex(5);
    auto subscription = bind(&lcd, QStringLiteral("T.Window"));
    QCOMPARE(lcd.value(), 5.0);
    // Two values from element 6 on cover 6 and 7 only.
    publisher.update(JorvVArray{QVariant(70.0), QVariant(71.0)}, 6);  // misses index 5
    publisher.settle();
    QCOMPARE(lcd.value(), 5.0);
    // This block covers elements 4 and 5, so the display must take its second value, 50, and not
    // the first.
    publisher.update(JorvVArray{QVariant(40.0), QVariant(50.0)}, 4);
    QTRY_COMPARE(lcd.value(), 50.0);
}

// The macro supplies the main function with the QApplication that widgets need, then runs the
// private slots in the order of their declaration.
QTEST_MAIN(tst_StandardWidgets)
#include "tst_standardwidgets.moc"
