/*
 * Declares a spin box tied to one tag element. Received values enter through UserUpdate, and
 * changes to the box leave through valueChangedSlot; the two private fields keep these paths from
 * feeding each other.
 */
#ifndef JORVNUMERICWIDGET_H
#define JORVNUMERICWIDGET_H

#include <jorvwidgets/jorvwidgetbase.h>

#include <QtWidgets/QDoubleSpinBox>

// A spin box that shows one numeric element of a tag and writes the user's value back.
class JORV3WIDGETS_EXPORT JorvNumericWidget : public QDoubleSpinBox, public JorvWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)

public:
    explicit JorvNumericWidget(QWidget *parent = nullptr);
    ~JorvNumericWidget() override;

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
private slots:
    // Runs for every valueChanged of the box, including those caused by UserUpdate, and sorts
    // these out itself.
    void valueChangedSlot(double value);
protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The number last received or written, before the box clamps or rounds it. A received 150
    // stays 150 here even when the box stops at 100.
    double m_lastValue;
    bool m_applyingUpdate = false;  // the spin box is showing a received value
};

#endif // JORVNUMERICWIDGET_H
