#ifndef JORV_FRONTEND_DATAWINDOWS_H
#define JORV_FRONTEND_DATAWINDOWS_H

#include <jorvwidgets/jorvtablewidget.h>
#include <jorvwidgets/jorvanalogplotwidget.h>

#include <jorvcore/base/userdataproperty.h>

#include <memory>

class JorvWidgetSubscription;

namespace jvl {

class PluginInterface;

// A plot window of one tag that the browser opens: subscribed from construction until it is
// deleted. Closing it ends the display and tells the browser, which deletes it.
class DataPlot : public JorvAnalogPlotWidget
{
    Q_OBJECT
public:
    DataPlot(PluginInterface *plugin, QString name, int index, int count, QWidget *parent = nullptr);
    // Ends the subscription.
    ~DataPlot() override;

signals:
    void DataPlotClosingSignal(jvl::DataPlot *plot);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<JorvWidgetSubscription> m_subscription;
};

// An editable table window of one tag, laid out by the tag's shape when it is known: a single
// row of several columns is shown as one column, and the column headers only for a matrix.
// Subscribed from construction until it is deleted; closing tells the browser, which deletes it.
class DataTable : public JorvTableWidget
{
    Q_OBJECT
public:
    DataTable(PluginInterface *plugin, QString name, const UserDataProperty *property, int index, int count,
              QWidget *parent = nullptr);
    ~DataTable() override;

signals:
    void DataTableClosingSignal(jvl::DataTable *table);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<JorvWidgetSubscription> m_subscription;
};

// How a table shows a tag of that shape: a single row of several columns as one column, and
// the column headers only for a matrix.
void ShapeTable(JorvTableWidget *table, const UserDataProperty &property);

} // namespace jvl

#endif // JORV_FRONTEND_DATAWINDOWS_H
