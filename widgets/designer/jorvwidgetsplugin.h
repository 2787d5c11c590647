#ifndef JORVWIDGETSPLUGIN_H
#define JORVWIDGETSPLUGIN_H

#include <QtCore/QObject>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>

// The library's widgets for Qt Designer: the auto-connect widget first, then the sixteen
// data-bound widgets. The factories are children of the collection.
class JorvWidgetsPlugin : public QObject, public QDesignerCustomWidgetCollectionInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "JorvWidgetsPlugin")
    Q_INTERFACES(QDesignerCustomWidgetCollectionInterface)

public:
    explicit JorvWidgetsPlugin(QObject *parent = nullptr);
    ~JorvWidgetsPlugin() override;

    QList<QDesignerCustomWidgetInterface *> customWidgets() const override { return m_widgets; }

private:
    QList<QDesignerCustomWidgetInterface *> m_widgets;
};

#endif // JORVWIDGETSPLUGIN_H
