#ifndef JORV_FRONTENDWIDGET_H
#define JORV_FRONTENDWIDGET_H

#include <jorvtoolframe/toolwindow.h>

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <memory>

QT_BEGIN_NAMESPACE
class QListWidgetItem;
QT_END_NAMESPACE

class JorvWidgetSubscription;

namespace Ui {
class FrontEndWidget;
}

namespace jvl {

class DataPlot;
class DataTable;
class FrontEnd;
class PubQListWidgetItem;

// The tag browser's window: the local publications (filtered by pattern) and the names peers
// offer; a click subscribes the window to that tag and shows its properties, its latest
// update as text, a plot and an editable table. Plot and table windows of the current tag
// open on demand, each with a subscription of its own, and are deleted when closed. The
// title carries the subscribed name and the date and time. GUI thread only.
class FrontEndWidget : public ToolWindow
{
    Q_OBJECT
public:
    FrontEndWidget(UNIQUID id, QString instance, QStringList arguments, FrontEnd *plugin, QWidget *parent = nullptr);
    // Ends the subscription and deletes the plot and table windows still open.
    ~FrontEndWidget() override;

    // The tag the window is subscribed to; empty without a subscription.
    QString subscribedName() const;
    // The plot and table windows open now, in the order of opening.
    QList<DataPlot *> dataPlots() const { return m_plots; }
    QList<DataTable *> dataTables() const { return m_tables; }

public slots:
    void windowTitleUpdateSlot();
    void slot_UserNewRemotePublication(UNIQUID uniqueId, QString src, QString name, UserDataProperty property,
                                       bool status) override;
    void ListItemClickedSlot(QListWidgetItem *item);
    void slot_remoteItemClicked(QListWidgetItem *item);
    // Subscribes to the name in the subscription field; a property shapes the table.
    void CreateSubscription(UserDataProperty *property);
    void CreateSubscription() { CreateSubscription(nullptr); }
    void CancelSubscription();
    void UserUpdateWithNameSlot(QString name, JorvVArray i1, int index, int publisherStatus, QVariant updateSource);
    void CreateDataPlot();
    void CreateDataTable();
    void DataPlotClosingSlot(jvl::DataPlot *plot);
    void DataTableClosingSlot(jvl::DataTable *table);

protected:
    bool isSubscribedName(const QString &name) const override;
    void changeEvent(QEvent *event) override;

private:
    QString baseTitle() const;
    // Title and icon of a plot or table window, then shows it.
    void showDataWindow(QWidget *window, int width, int height);

    std::unique_ptr<Ui::FrontEndWidget> m_ui;
    QString m_titleBase;
    QString m_subscriptionTitle;
    QString m_timeText;
    QTimer m_titleTimer;
    std::unique_ptr<JorvWidgetSubscription> m_subscription;
    QMap<QString, PubQListWidgetItem *> m_remoteItems;  // by "name:source"; owned by the remote list
    QList<DataPlot *> m_plots;
    QList<DataTable *> m_tables;
};

} // namespace jvl

#endif // JORV_FRONTENDWIDGET_H
