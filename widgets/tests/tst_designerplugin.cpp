/*
 * Loads the Designer plug-in named by an environment variable and checks what it offers to Qt
 * Designer. initTestCase must succeed first, since it fills m_collection, which the other tests
 * and factory() use without a check. collection() fixes the order of the factories and how
 * initialize behaves. everyFactory then runs once per data row: it finds the factory by class
 * name, lets parse() reduce its XML to a Description, and compares that and a freshly created
 * widget with the row.
 */
#include <QtCore/QPluginLoader>
#include <QtCore/QXmlStreamReader>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <QtTest/QtTest>

#include <memory>

// The Designer collection: loaded through Qt's plug-in loader, it describes and creates
// every widget of the library, the auto-connect widget first.
class tst_DesignerPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void collection();
    void everyFactory_data();
    void everyFactory();

private:
    QDesignerCustomWidgetInterface *factory(const QString &name) const;

    QPluginLoader m_loader;
    // The plug-in's root object seen through the collection interface. It belongs to the plug-in,
    // so it must not be deleted here and is valid only while the plug-in stays loaded.
    QDesignerCustomWidgetCollectionInterface *m_collection = nullptr;
};

namespace {

// The widget element of a default description: class, name, geometry and property names.
struct Description
{
    // Doubles as the error report: parse() puts the XML error text here, so the comparison with
    // c++ fails and shows it.
    QString language;
    QString className;
    QString objectName;
    QSize size;
    QStringList properties;
};

Description parse(const QString &xml)
{
    Description d;
    QXmlStreamReader reader(xml);
    // Counts the open elements: ui is 1, widget is 2 and a direct property of the widget is 3.
    // Properties nested deeper, for example inside an inner widget, are left out.
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            const auto name = reader.name();
            if (name == QLatin1String("ui"))
                d.language = reader.attributes().value(QLatin1String("language")).toString();
            else if (name == QLatin1String("widget")) {
                d.className = reader.attributes().value(QLatin1String("class")).toString();
                d.objectName = reader.attributes().value(QLatin1String("name")).toString();
            } else if (name == QLatin1String("property") && depth == 3)
                d.properties << reader.attributes().value(QLatin1String("name")).toString();
            else if (name == QLatin1String("width"))
                d.size.setWidth(reader.readElementText().toInt()), --depth;
            else if (name == QLatin1String("height"))
                d.size.setHeight(reader.readElementText().toInt()), --depth;
        } else if (reader.isEndElement()) {
            // The end tags of width and height do not come through here: readElementText()
            // consumes them, which is why depth is lowered right beside those calls. Without that
            // the count would stay one too high after each of them.
            --depth;
        }
    }
    if (reader.hasError())
        d.language = QStringLiteral("parse error: ") + reader.errorString();
    return d;
}

} // namespace

void tst_DesignerPlugin::initTestCase()
{
    // The environment decides which plug-in file is tested. If a check in this function fails, Qt
    // Test runs none of the other test functions.
    m_loader.setFileName(qEnvironmentVariable("JORV_DESIGNER_PLUGIN"));
    QVERIFY2(m_loader.load(), qPrintable(m_loader.errorString()));
    QCOMPARE(m_loader.metaData().value(QStringLiteral("IID")).toString(), QStringLiteral("JorvWidgetsPlugin"));
    QCOMPARE(m_loader.metaData().value(QStringLiteral("className")).toString(), QStringLiteral("JorvWidgetsPlugin"));
    // instance() creates the root object on first use. The cast gives null if that object does not
    // declare the collection interface to Qt's meta-object system.
    m_collection = qobject_cast<QDesignerCustomWidgetCollectionInterface *>(m_loader.instance());
    QVERIFY(m_collection);
}

QDesignerCustomWidgetInterface *tst_DesignerPlugin::factory(const QString &name) const
{
    // Names must match exactly; without a match the caller gets null and has to check for it.
    for (QDesignerCustomWidgetInterface *f : m_collection->customWidgets()) {
        if (f->name() == name)
            return f;
    }
    return nullptr;
}

void tst_DesignerPlugin::collection()
{
    QStringList names;
    for (QDesignerCustomWidgetInterface *f : m_collection->customWidgets())
        names << f->name();
    // The order matters here, not just the set of names. The extra parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    QCOMPARE(names, (QStringList{"JorvAutoConnectWidget", "JorvAnalogPlotWidget", "JorvCheckBoxWidget",
                                 "JorvColorMapWidget", "JorvComboBoxWidget", "JorvGroupBoxWidget",
                                 "JorvHistogramWidget", "JorvLabelWidget", "JorvLCDNumberWidget",
                                 "JorvLineEditWidget", "JorvListWidget", "JorvNumericWidget",
                                 "JorvProgressBarWidget", "JorvPushButtonWidget", "JorvRadioButtonWidget",
                                 "JorvSliderWidget", "JorvTableWidget"}));

    // A second loader of the same file gets the same root object.
    QPluginLoader again(m_loader.fileName());
    QCOMPARE(again.instance(), m_loader.instance());

    QDesignerCustomWidgetInterface *first = m_collection->customWidgets().first();
    // Qt Test runs the slots in the order of declaration, so no earlier test has initialized this
    // factory. The second initialize must leave the state as it is; both calls pass a null form
    // editor.
    QVERIFY(!first->isInitialized());
    first->initialize(nullptr);
    QVERIFY(first->isInitialized());
    first->initialize(nullptr);
    QVERIFY(first->isInitialized());
}

void tst_DesignerPlugin::everyFactory_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("container");
    QTest::addColumn<QStringList>("properties");

    // A row gives class, object name, size, container flag and the properties in the order of the
    // XML, since the lists are compared element by element. A new widget needs a row here and its
    // name in the list of collection().
    QTest::newRow("auto-connect") << "JorvAutoConnectWidget" << "jorvAutoConnect" << QSize(201, 21) << true
                                  << QStringList{"geometry", "toolTip", "whatsThis"};
    QTest::newRow("trend plot") << "JorvAnalogPlotWidget" << "jorvAnalogPlot" << QSize(161, 121) << false
                                << QStringList{"geometry", "index", "count", "autoScaleY", "minScaleWidth"};
    QTest::newRow("check box") << "JorvCheckBoxWidget" << "jorvCheckBox" << QSize(121, 21) << true
                               << QStringList{"geometry", "text", "readOnly", "inverted", "watchdogTime"};
    QTest::newRow("colour map") << "JorvColorMapWidget" << "jorvColorMap" << QSize(161, 121) << false
                                << QStringList{"geometry", "index", "count", "showColorMap", "showContour", "alpha",
                                               "minScaleWidth", "enableZoomerPanner", "swapRowsAndColumns",
                                               "biCubicSpline", "ignoreZeroData", "autoScaleZ"};
    QTest::newRow("combo box") << "JorvComboBoxWidget" << "jorvComboBox" << QSize(121, 21) << true << QStringList{"geometry"};
    // The group box's XML is expected to carry no geometry, so parse() leaves the size at QSize's
    // default of -1 x -1.
    QTest::newRow("group box") << "JorvGroupBoxWidget" << "jorvGroupBox" << QSize(-1, -1) << true << QStringList{};
    QTest::newRow("histogram") << "JorvHistogramWidget" << "jorvHistogram" << QSize(161, 121) << false
                               << QStringList{"geometry", "index", "count", "autoScaleY", "centered", "ignoreZeros",
                                              "minScaleWidth"};
    QTest::newRow("label") << "JorvLabelWidget" << "jorvLabel" << QSize(81, 21) << true << QStringList{"geometry", "text"};
    QTest::newRow("LCD number") << "JorvLCDNumberWidget" << "jorvLCDNumber" << QSize(81, 21) << true << QStringList{"geometry"};
    QTest::newRow("line edit") << "JorvLineEditWidget" << "jorvLineEdit" << QSize(101, 21) << true
                               << QStringList{"geometry", "text", "itemsAsBitArray"};
    QTest::newRow("list") << "JorvListWidget" << "jorvList" << QSize(121, 21) << true
                          << QStringList{"geometry", "index", "count", "readOnly"};
    QTest::newRow("numeric") << "JorvNumericWidget" << "jorvNumeric" << QSize(121, 21) << true << QStringList{"geometry"};
    QTest::newRow("progress bar") << "JorvProgressBarWidget" << "jorvProgressBar" << QSize(121, 21) << true
                                  << QStringList{"geometry", "text"};
    QTest::newRow("push button") << "JorvPushButtonWidget" << "jorvPushButton" << QSize(121, 26) << true
                                 << QStringList{"geometry", "text", "enableDownByData"};
    QTest::newRow("radio button") << "JorvRadioButtonWidget" << "jorvRadioButton" << QSize(131, 21) << true
                                  << QStringList{"geometry", "text"};
    QTest::newRow("slider") << "JorvSliderWidget" << "jorvSlider" << QSize(121, 21) << true
                            << QStringList{"geometry", "orientation", "readOnly", "autoRange"};
    QTest::newRow("table") << "JorvTableWidget" << "jorvTable" << QSize(121, 21) << true
                           << QStringList{"geometry", "rowCount", "columnCount"};
}

void tst_DesignerPlugin::everyFactory()
{
    QFETCH(QString, className);
    QFETCH(QString, objectName);
    QFETCH(QSize, size);
    QFETCH(bool, container);
    QFETCH(QStringList, properties);

    QDesignerCustomWidgetInterface *f = factory(className);
    QVERIFY(f);
    QCOMPARE(f->group(), QStringLiteral("Jorv Widgets"));
    QCOMPARE(f->includeFile(), QStringLiteral("<jorvwidgets/") + className.toLower() + QStringLiteral(".h>"));
    QCOMPARE(f->isContainer(), container);
    QCOMPARE(f->whatsThis(), f->toolTip());
    QVERIFY(f->toolTip().startsWith(className));
    QVERIFY(!f->icon().isNull());
    QVERIFY(f->codeTemplate().isEmpty());

    const Description d = parse(f->domXml());
    QCOMPARE(d.language, QStringLiteral("c++"));
    QCOMPARE(d.className, className);
    QCOMPARE(d.objectName, objectName);
    QCOMPARE(d.size, size);
    QCOMPARE(d.properties, properties);

    // The parent owns the created widget and deletes it when the function ends, also after a
    // failed check.
    QWidget parent;
    QWidget *widget = f->createWidget(&parent);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget(), &parent);
    // This holds only if the widget's class has its own Q_OBJECT; otherwise the meta-object would
    // report a base class.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    // Every property the description sets exists on the widget (the histogram's "centered"
    // is the one Designer keeps as a dynamic property).
    for (const QString &property : properties) {
        // indexOfProperty() gives -1 for a name that is not a declared property, so a renamed
        // Q_PROPERTY shows up here, with the name as the message.
        if (property != QLatin1String("centered"))
            QVERIFY2(widget->metaObject()->indexOfProperty(qPrintable(property)) >= 0, qPrintable(property));
    }
}

QTEST_MAIN(tst_DesignerPlugin)
#include "tst_designerplugin.moc"
