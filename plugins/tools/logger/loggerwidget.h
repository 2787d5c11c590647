#ifndef JORV_LOGGERWIDGET_H
#define JORV_LOGGERWIDGET_H

#include <jorvtoolframe/toolwindow.h>

#include <map>
#include <memory>

QT_BEGIN_NAMESPACE
class QListWidgetItem;
QT_END_NAMESPACE

class JorvWidgetSubscription;

namespace Ui {
class LoggerWidget;
}

namespace jvl {

class Logger;

// The tag logger's window: the local publications (filtered by pattern); a double click
// subscribes a tag and lists it, and every update of a listed tag appends one line to the log
// box: "<name>, <ISO date and time>, <size>, <values>", with the tag's whole array as the
// updates so far have filled it. The box keeps at most the set number of lines, dropping the
// oldest. At start the window subscribes "<instance>.Scanner.Profile.Array". GUI thread only.
class LoggerWidget : public ToolWindow
{
    Q_OBJECT
public:
    LoggerWidget(UNIQUID id, QString instance, QStringList arguments, Logger *plugin, QWidget *parent = nullptr);
    // Ends every subscription.
    ~LoggerWidget() override;

    // The one line an update of a tag's whole array gives; double tags show each element with
    // up to five significant digits, an element that is no number as its text.
    static QString LogLine(const QString &name, const QDateTime &when, const JorvVArray &values, bool doubles);

public slots:
    void ListItemClickedSlot(QListWidgetItem *item);
    // Subscribes and lists the name; false when it is listed already.
    bool CreateSubscription(QString name);
    void CancelSubscription(QString name);
    // Cancels the selected subscriptions.
    void CancelSubscriptionSlot();
    void UserUpdateWithNameSlot(QString name, JorvVArray varray, int index, int publisherStatus, QVariant updateSource);
    void loggingEntriesMaxChangedSlot(int value);

protected:
    bool isSubscribedName(const QString &name) const override;
    void changeEvent(QEvent *event) override;

private:
    struct Entry
    {
        std::unique_ptr<JorvWidgetSubscription> subscription;
        std::unique_ptr<JorvVArray> values;  // null until the first update
    };

    void release(Entry &entry);

    std::unique_ptr<Ui::LoggerWidget> m_ui;
    std::map<QString, Entry> m_subscriptions;
};

} // namespace jvl

#endif // JORV_LOGGERWIDGET_H
