/*
 * Declares a group box whose visibility follows a tag. The value list and the inversion flag are
 * only stored by their setters and are combined with the tag's element when UserUpdate runs, so
 * the box is display only and sends nothing back.
 */
#ifndef JORVGROUPBOXWIDGET_H
#define JORVGROUPBOXWIDGET_H

#include <jorvwidgets/jorvwidgetbase.h>

#include <QtWidgets/QGroupBox>

// Shown or hidden by one element of a tag: visible when the value is one of a list of
// values ("1, 3"), or, inverted, when it is none of them.
class JORV3WIDGETS_EXPORT JorvGroupBoxWidget : public QGroupBox, public JorvWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)
    Q_PROPERTY(bool inverted READ isInverted WRITE setInverted)
    Q_PROPERTY(QString values READ getValues WRITE setValues)

public:
    explicit JorvGroupBoxWidget(QWidget *parent = nullptr);
    ~JorvGroupBoxWidget() override;

    QString name() const { return getName(0); }
    bool isInverted() const { return m_inverted; }
    QString getValues() const { return m_values; }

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
    // Does not re-evaluate the visibility; the new flag counts from the next update that covers
    // the element.
    void setInverted(bool flag) { m_inverted = flag; }
    // Stored as given and split again on each covered update, so spaces around the commas do no
    // harm and a new list applies from the next such update.
    void setValues(QString values) { m_values = values; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_inverted = false;
    QString m_values;  // values separated by ","
};

#endif // JORVGROUPBOXWIDGET_H
