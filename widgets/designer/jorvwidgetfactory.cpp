/*
 * Supplies the texts and creation functions through which Qt Designer offers each Jorv widget.
 * Small helpers build fragments of .ui XML, ui() wraps them in one widget element, and describe()
 * joins the result with class name, header, icon path, tooltip and creator into a
 * JorvWidgetDescription. Each JORV_DEFINE_WIDGET_FACTORY line passes such a record to the
 * JorvWidgetFactory constructor, which keeps it for Designer's later questions. The factories read
 * the constant strings here while they are constructed, so they may be created only after this
 * library's static objects are initialised.
 */
#include "jorvwidgetfactory.h"

#include <jorvwidgets/jorvanalogplotwidget.h>
#include <jorvwidgets/jorvautoconnectwidget.h>
#include <jorvwidgets/jorvcheckboxwidget.h>
#include <jorvwidgets/jorvcolormapwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvhistogramwidget.h>
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvlcdnumberwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvlistwidget.h>
#include <jorvwidgets/jorvnumericwidget.h>
#include <jorvwidgets/jorvprogressbarwidget.h>
#include <jorvwidgets/jorvpushbuttonwidget.h>
#include <jorvwidgets/jorvradiobuttonwidget.h>
#include <jorvwidgets/jorvsliderwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtGui/QIcon>

namespace {

// Used three times by the auto-connect entry: as the toolTip and whatsThis properties of a newly
// dropped widget, and as the factory's own tooltip in Designer.
const QString AutoConnectText = QStringLiteral(
    "JorvAutoConnectWidget Binds every Jorv widget of its form to the tags of one plug-in instance, "
    "by tag names relative to the instance prefix, and keeps the form's widget properties");

// The parts of a default description in the .ui form Designer reads.
QString geometry(int width, int height)
{
    // Every new widget starts at the origin; only the size differs. The two numbers are filled in
    // by successive arg() calls, lowest marker first, so geometry(81, 21) gives width 81 and
    // height 21.
    return QStringLiteral("  <property name=\"geometry\">\n   <rect>\n    <x>0</x>\n    <y>0</y>\n"
                          "    <width>%1</width>\n    <height>%2</height>\n   </rect>\n  </property>\n")
        .arg(width).arg(height);
}

// Values of every kind are written as a string element, booleans and numbers included:
// ("readOnly", False) gives the text false inside a string element. Nothing is escaped, so neither
// name nor value may hold characters that XML reserves, such as an ampersand or a less-than sign.
QString stringProperty(const QString &name, const QString &value)
{
    // The two-argument arg() fills both markers in one step, so a percent marker inside the name
    // is not replaced by the value.
    return QStringLiteral("  <property name=\"%1\">\n   <string>%2</string>\n  </property>\n").arg(name, value);
}

// Keeps the order of the list, so the properties stand in the XML as they are written in the
// entry; an empty list gives an empty string.
QString properties(const QList<QPair<QString, QString>> &list)
{
    QString xml;
    for (const auto &p : list)
        xml += stringProperty(p.first, p.second);
    return xml;
}

// One entry of an item-based widget, used for the combo box, list and table. Its text is
// unescaped, as in stringProperty.
QString item(const QString &text)
{
    return QStringLiteral("  <item>\n   <property name=\"text\">\n    <string>%1</string>\n   </property>\n  </item>\n")
        .arg(text);
}

// A width of 0 leaves the geometry element out altogether, whatever the height; the group box uses
// this with 0, 0. The content must already be complete XML, because it is inserted as it stands.
QString ui(const QString &className, const QString &objectName, int width, int height, const QString &content)
{
    // arg() applies to the opening literal alone, before the pieces are joined, so percent signs
    // in the content are left untouched.
    return QStringLiteral("<ui language=\"c++\">\n <widget class=\"%1\" name=\"%2\">\n").arg(className, objectName)
        + (width > 0 ? geometry(width, height) : QString()) + content + QStringLiteral(" </widget>\n</ui>\n");
}

// Suits widgets that can be constructed from a parent alone. The label's entry also passes window
// flags and therefore brings its own lambda.
template <typename Widget>
std::function<QWidget *(QWidget *)> creator()
{
    return [](QWidget *parent) -> QWidget * { return new Widget(parent); };
}

// The first three texts and the object name are all strings, so a swapped pair still compiles;
// keep to the order class, header without extension, icon without path. An icon of "jorvlabelicon"
// becomes ":/icons/jorvlabelicon.png". An empty tooltip falls back to the class name.
JorvWidgetDescription describe(const QString &className, const QString &header, const QString &icon, bool container,
                               const QString &objectName, int width, int height, const QString &content,
                               std::function<QWidget *(QWidget *)> create, const QString &toolTip = QString())
{
    // Aggregate initialisation goes by position, so this list must follow the member order of
    // JorvWidgetDescription. The class name goes both into the record and into the XML, which
    // keeps the two equal, as Designer requires.
    return JorvWidgetDescription{className, header, QStringLiteral(":/icons/%1.png").arg(icon), container,
                                 toolTip.isEmpty() ? className : toolTip,
                                 ui(className, objectName, width, height, content), std::move(create)};
}

// Property values in the spelling the XML needs, shared by the entries below.
const QString Zero = QStringLiteral("0");
const QString False = QStringLiteral("false");
const QString True = QStringLiteral("true");

} // namespace

// Copies the record, since the one passed in by a factory below is a temporary that ends with the
// constructor call.
JorvWidgetFactory::JorvWidgetFactory(const JorvWidgetDescription &description, QObject *parent)
    : QObject(parent)
    , m_description(description)
{
}

JorvWidgetFactory::~JorvWidgetFactory() = default;

// Forms include the library's headers by the library's name, like all code of the system.
QString JorvWidgetFactory::includeFile() const
{
    // The angle brackets are part of the result: the header "jorvlabelwidget" gives
    // <jorvwidgets/jorvlabelwidget.h>.
    return QStringLiteral("<jorvwidgets/") + m_description.header + QStringLiteral(".h>");
}

// Loads from the resource path on each call; a path with no resource behind it shows no picture
// instead of reporting an error.
QIcon JorvWidgetFactory::icon() const
{
    return QIcon(m_description.icon);
}

// The description argument may contain commas in its brace lists only because the parentheses of
// describe() enclose them; a bare braced list would be split into several macro arguments.
#define JORV_DEFINE_WIDGET_FACTORY(Factory, description)                                          \
    Factory::Factory(QObject *parent) : JorvWidgetFactory(description, parent) {}

// Only the three plots (analog plot, colour map, histogram) are described as non-containers. The
// auto-connect widget, label and push button give their own tooltip; the others use the class
// name. The slider's orientation is written out by hand because it needs an enum element, which
// properties() cannot produce.
JORV_DEFINE_WIDGET_FACTORY(JorvAutoConnectPlugin,
    describe("JorvAutoConnectWidget", "jorvautoconnectwidget", "jorvautoconnecticon", true, "jorvAutoConnect",
             201, 21, properties({{"toolTip", AutoConnectText}, {"whatsThis", AutoConnectText}}),
             creator<JorvAutoConnectWidget>(), AutoConnectText))
JORV_DEFINE_WIDGET_FACTORY(JorvAnalogPlotPlugin,
    describe("JorvAnalogPlotWidget", "jorvanalogplotwidget", "jorvanalogploticon", false, "jorvAnalogPlot", 161, 121,
             properties({{"index", Zero}, {"count", Zero}, {"autoScaleY", True}, {"minScaleWidth", Zero}}),
             creator<JorvAnalogPlotWidget>()))
JORV_DEFINE_WIDGET_FACTORY(JorvCheckBoxPlugin,
    describe("JorvCheckBoxWidget", "jorvcheckboxwidget", "jorvcheckboxicon", true, "jorvCheckBox", 121, 21,
             properties({{"text", "jorvCheckBox"}, {"readOnly", False}, {"inverted", False}, {"watchdogTime", Zero}}),
             creator<JorvCheckBoxWidget>()))
JORV_DEFINE_WIDGET_FACTORY(JorvColorMapPlugin,
    describe("JorvColorMapWidget", "jorvcolormapwidget", "jorvcolormapicon", false, "jorvColorMap", 161, 121,
             properties({{"index", Zero}, {"count", Zero}, {"showColorMap", True}, {"showContour", False},
                         {"alpha", "255"}, {"minScaleWidth", Zero}, {"enableZoomerPanner", False},
                         {"swapRowsAndColumns", False}, {"biCubicSpline", False}, {"ignoreZeroData", False},
                         {"autoScaleZ", True}}),
             creator<JorvColorMapWidget>()))
JORV_DEFINE_WIDGET_FACTORY(JorvComboBoxPlugin,
    describe("JorvComboBoxWidget", "jorvcomboboxwidget", "jorvcomboboxicon", true, "jorvComboBox", 121, 21,
             item("jorvComboBox"), creator<JorvComboBoxWidget>()))
JORV_DEFINE_WIDGET_FACTORY(JorvGroupBoxPlugin,
    describe("JorvGroupBoxWidget", "jorvgroupboxwidget", "jorvgroupboxicon", true, "jorvGroupBox", 0, 0, QString(),
             creator<JorvGroupBoxWidget>()))
JORV_DEFINE_WIDGET_FACTORY(JorvHistogramPlugin,
    describe("JorvHistogramWidget", "jorvhistogramwidget", "jorvhistogramicon", false, "jorvHistogram", 161, 121,
             properties({{"index", Zero}, {"count", Zero}, {"autoScaleY", False}, {"centered", False},
                         {"ignoreZeros", False}, {"minScaleWidth", Zero}}),
             creator<JorvHistogramWidget>()))
JORV_DEFINE_WIDGET_FACTORY(JorvLabelPlugin,
    describe("JorvLabelWidget", "jorvlabelwidget", "jorvlabelicon", true, "jorvLabel", 81, 21,
             stringProperty("text", "jorvLabel"),
             [](QWidget *parent) -> QWidget * { return new JorvLabelWidget(parent, Qt::WindowFlags()); },
             QStringLiteral("JorvLabelWidget Conditional Label")))
JORV_DEFINE_WIDGET_FACTORY(JorvLCDNumberPlugin,
    describe("JorvLCDNumberWidget", "jorvlcdnumberwidget", "jorvlcdnumbericon", true, "jorvLCDNumber", 81, 21,
             QString(), creator<JorvLCDNumberWidget>()))
JORV_DEFINE_WIDGET_FACTORY(JorvLineEditPlugin,
    describe("JorvLineEditWidget", "jorvlineeditwidget", "jorvlineediticon", true, "jorvLineEdit", 101, 21,
             properties({{"text", "jorvLineEdit"}, {"itemsAsBitArray", False}}), creator<JorvLineEditWidget>()))
JORV_DEFINE_WIDGET_FACTORY(JorvListPlugin,
    describe("JorvListWidget", "jorvlistwidget", "jorvlisticon", true, "jorvList", 121, 21,
             item("jorvList") + properties({{"index", Zero}, {"count", Zero}, {"readOnly", False}}),
             creator<JorvListWidget>()))
JORV_DEFINE_WIDGET_FACTORY(JorvNumericPlugin,
    describe("JorvNumericWidget", "jorvnumericwidget", "jorvnumericicon", true, "jorvNumeric", 121, 21, QString(),
             creator<JorvNumericWidget>()))
JORV_DEFINE_WIDGET_FACTORY(JorvProgressBarPlugin,
    describe("JorvProgressBarWidget", "jorvprogressbarwidget", "jorvprogressbaricon", true, "jorvProgressBar", 121,
             21, stringProperty("text", "jorvProgressBar"), creator<JorvProgressBarWidget>()))
JORV_DEFINE_WIDGET_FACTORY(JorvPushButtonPlugin,
    describe("JorvPushButtonWidget", "jorvpushbuttonwidget", "jorvpushbuttonicon", true, "jorvPushButton", 121, 26,
             properties({{"text", "jorvPushButton"}, {"enableDownByData", False}}), creator<JorvPushButtonWidget>(),
             QStringLiteral("JorvPushButtonWidget Conditional Button")))
JORV_DEFINE_WIDGET_FACTORY(JorvRadioButtonPlugin,
    describe("JorvRadioButtonWidget", "jorvradiobuttonwidget", "jorvradiobuttonicon", true, "jorvRadioButton", 131,
             21, stringProperty("text", "jorvRadioButton"), creator<JorvRadioButtonWidget>()))
JORV_DEFINE_WIDGET_FACTORY(JorvSliderPlugin,
    describe("JorvSliderWidget", "jorvsliderwidget", "jorvslidericon", true, "jorvSlider", 121, 21,
             QStringLiteral("  <property name=\"orientation\">\n   <enum>Qt::Horizontal</enum>\n  </property>\n")
                 + properties({{"readOnly", False}, {"autoRange", False}}),
             creator<JorvSliderWidget>()))
JORV_DEFINE_WIDGET_FACTORY(JorvTablePlugin,
    describe("JorvTableWidget", "jorvtablewidget", "jorvtableicon", true, "jorvTable", 121, 21,
             item("jorvTable") + properties({{"rowCount", "1"}, {"columnCount", "1"}}), creator<JorvTableWidget>()))
