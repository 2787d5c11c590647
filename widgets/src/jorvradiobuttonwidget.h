/*
 * Declares a radio button bound to one boolean element. UserUpdate brings the tag's state in, and
 * the nextCheckState override sends the user's choice out, so no signal connection is needed.
 */
#ifndef JORVRADIOBUTTONWIDGET_H
#define JORVRADIOBUTTONWIDGET_H

#include <jorvwidgets/jorvwidgetbase.h>

#include <QtWidgets/QRadioButton>

// Shows one boolean element of a tag as a radio button and writes the user's choice back.
class JORV3WIDGETS_EXPORT JorvRadioButtonWidget : public QRadioButton, public JorvWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)

public:
    explicit JorvRadioButtonWidget(QWidget *parent = nullptr);
    ~JorvRadioButtonWidget() override;

    QString name() const { return getName(0); }

signals:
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

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The hook QAbstractButton calls when a click is to change the state; it serves mouse and
    // keyboard clicks alike.
    void nextCheckState() override;
private:
    // The state last received or last left by a click. It starts from the new button's own state,
    // so a first received value equal to that changes nothing.
    bool m_lastChecked;
};

#endif // JORVRADIOBUTTONWIDGET_H
