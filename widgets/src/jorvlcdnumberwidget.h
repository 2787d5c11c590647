/*
 * Declares an LCD number that follows one tag element and has no path for writing back. Updates
 * come in through UserUpdate, which keeps the last shown number in m_lastValue to tell a real
 * change from noise.
 */
#ifndef JORVLCDNUMBERWIDGET_H
#define JORVLCDNUMBERWIDGET_H

#include <jorvwidgets/jorvwidgetbase.h>

#include <QtWidgets/QLCDNumber>

// Shows one numeric element of a tag; display only.
class JORV3WIDGETS_EXPORT JorvLCDNumberWidget : public QLCDNumber, public JorvWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)

public:
    explicit JorvLCDNumberWidget(QWidget *parent = nullptr);
    ~JorvLCDNumberWidget() override;

    QString name() const { return getName(0); }

signals:
    void setHelpHyperLinkSignal(QString helpHyperLink);
    void savePropertiesSignal(QString widgetProperties);

public slots:
    void setIndex(const int &index) override;
    void setCount(const int &count) override;
    void setName(const QString &name, int index) override;
    // Convenience for the name property: this widget uses the single name at position 0.
    void setName(QString name) { setName(name, 0); }
    void userUpdate(QString name, JorvVArray varray, int index, int publisherStatus, QVariant updateSource);
    virtual void UserUpdate(const QString &name, JorvVArray &varray, int index,
                            int publisherStatus, QVariant updateSource);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Starts as the display's own initial value, so a first update equal to that value causes no
    // redraw.
    double m_lastValue;
};

#endif // JORVLCDNUMBERWIDGET_H
