/*
 * Declares a push button whose down state is mirrored into a tag element. Mouse and key events all
 * end in one private check that writes only on a change, and the reverse path, from tag to button,
 * stays off until enableDownByData is set.
 */
#ifndef JORVPUSHBUTTONWIDGET_H
#define JORVPUSHBUTTONWIDGET_H

#include <jorvwidgets/jorvwidgetbase.h>

#include <QtWidgets/QPushButton>

// Writes true while pressed and false when released; with enableDownByData a received
// value also drives the button's down state.
class JORV3WIDGETS_EXPORT JorvPushButtonWidget : public QPushButton, public JorvWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)
    Q_PROPERTY(bool enableDownByData READ isEnableDownByData WRITE setEnableDownByData)
public:
    explicit JorvPushButtonWidget(QWidget *parent = nullptr);
    ~JorvPushButtonWidget() override;

    QString name() const { return getName(0); }
    bool isEnableDownByData() const { return m_enableDownByData; }
signals:
    // Emitted by setEnableDownByData only when the flag really changes.
    void enableDownByData(bool flag);
    void setHelpHyperLinkSignal(QString helpHyperLink);
    void savePropertiesSignal(QString widgetProperties);

public slots:
    void setIndex(const int &index) override;
    void setCount(const int &count) override;
    void setName(const QString &name, int index) override;
    void setName(QString name) { setName(name, 0); }
    void userUpdate(QString name, JorvVArray varray, int index, int publisherStatus, QVariant updateSource);
    virtual void UserUpdate(const QString &name, JorvVArray &varray, int index,
                            int publisherStatus, QVariant updateSource);
    void setEnableDownByData(bool flag);
protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
private:
    // Must run after the base class has handled the event, since it reads isDown().
    void CheckPushButtonState();

    // The down state at the last check, not the last received one. A press turns it from false to
    // true and writes once; further events with the button still down write nothing.
    bool m_lastDown;
    bool m_enableDownByData = false;
};

#endif // JORVPUSHBUTTONWIDGET_H
