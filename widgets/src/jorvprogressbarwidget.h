/*
 * Declares a progress bar fed by one tag element. Data flows one way, from UserUpdate to the bar,
 * so the class needs no write path and no guard against echoes.
 */
#ifndef JORVPROGRESSBARWIDGET_H
#define JORVPROGRESSBARWIDGET_H

#include <jorvwidgets/jorvwidgetbase.h>

#include <QtWidgets/QProgressBar>

// Shows one integer element of a tag as a bar; display only.
class JORV3WIDGETS_EXPORT JorvProgressBarWidget : public QProgressBar, public JorvWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)

public:
    explicit JorvProgressBarWidget(QWidget *parent = nullptr);
    ~JorvProgressBarWidget() override;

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

private:
    // The last integer received, which can differ from value() when the bar refused it. It starts
    // as the bar's own value, which is -1 in a new QProgressBar, so a first received 0 counts as a
    // change.
    int m_lastValue;
};

#endif // JORVPROGRESSBARWIDGET_H
