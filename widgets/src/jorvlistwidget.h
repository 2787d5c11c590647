#ifndef JORVLISTWIDGET_H
#define JORVLISTWIDGET_H

#include <jorvwidgets/jorvwidgetbase.h>

#include <QtWidgets/QListWidget>

// Shows a window of a tag's array as a list, one numbered item per element; an edited
// item is written back to its element.
class JORV3WIDGETS_EXPORT JorvListWidget : public QListWidget, public JorvWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)

public:
    explicit JorvListWidget(QWidget *parent = nullptr);
    ~JorvListWidget() override;

    QString name() const { return getName(0); }
    bool isReadOnly() const { return m_readOnly; }

    // The marker of the item at position (counted from 1) for a widget index.
    static QPixmap markerIcon(int widgetIndex, int position);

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
    void setReadOnly(bool flag) { m_readOnly = flag; }
    void setReadOnly() { setReadOnly(true); }

private slots:
    void ItemChanged(QListWidgetItem *item);
    void CurrentRowChanged(int newRow);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_readOnly = false;
    int m_editRow = -1;  // the row last made current: the only one whose edit is written
};

#endif // JORVLISTWIDGET_H
