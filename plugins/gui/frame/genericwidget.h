#ifndef JORV_GENERICWIDGET_H
#define JORV_GENERICWIDGET_H

#include <jorvcore/base/jorvids.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <memory>

namespace jvl {

class GenericGui;
class GuiForm;

// The window of one GUI instance: carries the plug-in's form, binds it to the tags under
// the instance name, and titles itself "<form title> <<instance>>  <date and time>",
// refreshed every second. A double click toggles full screen; closing asks the frame to
// unload the instance. GUI thread only.
class GenericWidget : public QWidget
{
    Q_OBJECT
public:
    // Named "GenericWidget_<plug-in>_<id>"; runs the form's set-up and binds it.
    GenericWidget(GenericGui *frame, UNIQUID id, QString instance, QWidget *parent = nullptr);
    // Ends every subscription of the form.
    ~GenericWidget() override;

    virtual const char *debugMsgPrefix();

    UNIQUID instanceId() const { return m_id; }
    QString instanceName() const { return m_instance; }

public slots:
    // Sets the title when its text has changed.
    void windowTitleUpdateSlot();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildBaseTitle();

    GenericGui *m_frame;
    QByteArray m_debugPrefix;
    UNIQUID m_id;
    QString m_instance;
    QString m_baseTitle;
    QString m_lastTitle;
    QTimer m_titleTimer;
    std::unique_ptr<GuiForm> m_form;
};

} // namespace jvl

#endif // JORV_GENERICWIDGET_H
