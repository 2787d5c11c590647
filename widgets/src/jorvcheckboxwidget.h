#ifndef JORVCHECKBOXWIDGET_H
#define JORVCHECKBOXWIDGET_H

#include <jorvwidgets/jorvwidgetbase.h>

#include <QtWidgets/QCheckBox>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

// Shows one boolean element of a tag and writes the user's change back. With a watchdog
// time it is a heartbeat display: every change of a counter tag shows "alive" for that
// many milliseconds.
class JORV3WIDGETS_EXPORT JorvCheckBoxWidget : public QCheckBox, public JorvWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool inverted READ isInverted WRITE setInverted)
    Q_PROPERTY(int watchdogTime READ watchdogTime WRITE setWatchdogTime)

public:
    explicit JorvCheckBoxWidget(QWidget *parent = nullptr);
    ~JorvCheckBoxWidget() override;

    QString name() const { return getName(0); }
    bool isReadOnly() const { return m_readOnly; }
    bool isInverted() const { return m_inverted; }
    int watchdogTime() const;

signals:
    void setHelpHyperLinkSignal(QString helpHyperLink);
    void savePropertiesSignal(QString widgetProperties);

public slots:
    void setIndex(const int &index) override;
    void setCount(const int &count) override;
    void setName(const QString &name, int index) override;
    void setName(QString name) { setName(name, 0); }
    virtual void UserUpdate(const QString &name, JorvVArray &varray, int index,
                            int publisherStatus, QVariant updateSource);
    void setReadOnly(bool flag) { m_readOnly = flag; }
    void setReadOnly() { setReadOnly(true); }
    void setInverted(bool inverted);
    void setInverted() { setInverted(true); }
    void setWatchdogTime(int watchdogTime);
    void watchdogTimeout();
    void userUpdate(QString name, JorvVArray varray, int index, int publisherStatus, QVariant updateSource);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void nextCheckState() override;

private:
    bool watchdogActive() const;
    void showLogical(bool value);

    bool m_readOnly = false;
    bool m_inverted = false;
    int m_lastValue;              // last boolean (0/1), or with a watchdog the last counter value
    QTimer *m_watchdog = nullptr; // single-shot child timer while a watchdog time is set
    int m_watchdogInterval = 0;   // as set, in ms; the timer runs it through the time scale
};

#endif // JORVCHECKBOXWIDGET_H
