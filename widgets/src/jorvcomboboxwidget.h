#ifndef JORVCOMBOBOXWIDGET_H
#define JORVCOMBOBOXWIDGET_H

#include <jorvwidgets/jorvwidgetbase.h>

#include <QtWidgets/QComboBox>

// Name 0 is a current-index tag (int); name 1, when given, a tag whose array holds the
// item texts. The user's choice is written to name 0, an edited item text to name 1.
class JORV3WIDGETS_EXPORT JorvComboBoxWidget : public QComboBox, public JorvWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(QString name READ getNames WRITE setNames)
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)

public:
    explicit JorvComboBoxWidget(QWidget *parent = nullptr);
    ~JorvComboBoxWidget() override;

    void insertItems(int index, const QStringList &list);

signals:
    void setHelpHyperLinkSignal(QString helpHyperLink);
    void savePropertiesSignal(QString widgetProperties);

public slots:
    void setIndex(const int &index) override;
    void setCount(const int &count) override;
    void setNames(const QString &names) override;
    void userUpdate(QString name, JorvVArray varray, int index, int publisherStatus, QVariant updateSource);
    virtual void UserUpdate(const QString &name, JorvVArray &varray, int index,
                            int publisherStatus, QVariant updateSource);

private slots:
    void CurrentIndexChanged(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int nameIndexOf(const QString &tag) const;

    int m_lastIndex = -1;
    QString m_lastText;  // the current text when the index was last written
};

#endif // JORVCOMBOBOXWIDGET_H
