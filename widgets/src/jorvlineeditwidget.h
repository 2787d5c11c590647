#ifndef JORVLINEEDITWIDGET_H
#define JORVLINEEDITWIDGET_H

#include <jorvwidgets/jorvwidgetbase.h>

#include <QtWidgets/QLineEdit>

// Shows one element of a tag as text, optionally mapped through an item list or a bit
// list, and writes the user's text back when the edit loses the focus.
class JORV3WIDGETS_EXPORT JorvLineEditWidget : public QLineEdit, public JorvWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)
    Q_PROPERTY(QString itemsStringList READ getItemsStringList WRITE setItemsStringList)
    Q_PROPERTY(bool itemsAsBitArray READ isItemsAsBitArray WRITE setItemsAsBitArray)

public:
    explicit JorvLineEditWidget(QWidget *parent = nullptr);
    ~JorvLineEditWidget() override;

    QString name() const { return getName(0); }
    QString getItemsStringList() const { return joinItems(m_items); }
    bool isItemsAsBitArray() const { return m_itemsAsBitArray; }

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
    void setItemsStringList(QString items) { m_items = splitItems(items); }
    void setItemsAsBitArray(bool value) { m_itemsAsBitArray = value; }
    // Writes the current text; for forms, e.g. from a button's clicked().
    void UpdateJorv();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString setBitArrayItem(unsigned value) const { return bitArrayText(m_items, value); }
    void rememberText(const QString &text);
    // Shows the last text received or written, through the items when it names one.
    void showLastText();
    // Writes the typed text as the tag's type; refused, the last text shows again.
    bool writeTyped(const QString &text);

    QString m_lastText;
    uint m_lastNumber = 0;  // the last text read as a decimal unsigned number; 0 when not one
    QStringList m_items;
    bool m_itemsAsBitArray = false;
};

#endif // JORVLINEEDITWIDGET_H
