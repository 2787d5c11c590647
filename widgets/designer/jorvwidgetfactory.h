/*
 * Adapts a plain record of texts, a flag and a creation function to the interface Qt Designer
 * queries for custom widgets. JorvWidgetFactory answers every query from its stored record, and
 * the subclasses made by the macro differ only in the record their constructors supply.
 */
#ifndef JORVWIDGETFACTORY_H
#define JORVWIDGETFACTORY_H

#include <QtCore/QObject>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <functional>

// What Qt Designer is told about one widget class of the library.
struct JorvWidgetDescription
{
    QString name;         // the widget class
    QString header;       // its header, without extension
    QString icon;         // resource path
    // Tells Designer whether other widgets may be placed inside this one.
    bool container;
    QString toolTip;      // also the what's-this
    // The XML from which Designer sets up a newly dropped widget; its class attribute must equal
    // name.
    QString domXml;
    // Must not be empty: createWidget calls it unchecked, and calling an empty std::function
    // throws.
    std::function<QWidget *(QWidget *)> create;
};

// One Designer factory: describes and creates widgets of one class; all run-time
// behaviour belongs to the widget. Each factory class below names one description.
class JorvWidgetFactory : public QObject, public QDesignerCustomWidgetInterface
{
    Q_OBJECT
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    // The description is copied, so it need not outlive the call.
    JorvWidgetFactory(const JorvWidgetDescription &description, QObject *parent);
    ~JorvWidgetFactory() override;

    QString name() const override { return m_description.name; }
    QString group() const override { return QStringLiteral("Jorv Widgets"); }
    QString toolTip() const override { return m_description.toolTip; }
    QString whatsThis() const override { return m_description.toolTip; }
    QString includeFile() const override;
    QIcon icon() const override;
    bool isContainer() const override { return m_description.container; }
    QWidget *createWidget(QWidget *parent) override { return m_description.create(parent); }
    bool isInitialized() const override { return m_initialized; }
    // Only records the call, since the factories need no set-up from the form editor; repeating it
    // changes nothing.
    void initialize(QDesignerFormEditorInterface *) override { m_initialized = true; }
    QString domXml() const override { return m_description.domXml; }

private:
    // Constant for the factory's lifetime, so Designer gets the same answers however often it
    // asks.
    const JorvWidgetDescription m_description;
    bool m_initialized = false;
};

// The factories, named after their widgets: JorvAnalogPlotPlugin makes JorvAnalogPlotWidget.
#define JORV_DECLARE_WIDGET_FACTORY(Factory)                                                      \
    class Factory : public JorvWidgetFactory                                                    \
    {                                                                                           \
        Q_OBJECT                                                                                \
        Q_INTERFACES(QDesignerCustomWidgetInterface)                                            \
    public:                                                                                     \
        explicit Factory(QObject *parent);                                                      \
    };

// A new widget needs three entries: a declaration here, a matching JORV_DEFINE_WIDGET_FACTORY with
// its description, and a line in the JorvWidgetsPlugin constructor, without which Designer never
// gets to see the factory.
JORV_DECLARE_WIDGET_FACTORY(JorvAutoConnectPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvAnalogPlotPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvCheckBoxPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvColorMapPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvComboBoxPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvGroupBoxPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvHistogramPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvLabelPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvLCDNumberPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvLineEditPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvListPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvNumericPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvProgressBarPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvPushButtonPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvRadioButtonPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvSliderPlugin)
JORV_DECLARE_WIDGET_FACTORY(JorvTablePlugin)

#endif // JORVWIDGETFACTORY_H
