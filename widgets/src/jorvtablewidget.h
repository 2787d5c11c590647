#ifndef JORVTABLEWIDGET_H
#define JORVTABLEWIDGET_H

#include <jorvwidgets/jorvwidgetbase.h>

#include <QtGui/QBrush>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTableWidget>

// A check box cell of a table: the absolute tag index of its cell.
class JORV3WIDGETS_EXPORT JorvTableCheckBox : public QCheckBox
{
public:
    explicit JorvTableCheckBox(int tagIndex) : m_tagIndex(tagIndex) {}
    int tagIndex() const { return m_tagIndex; }

private:
    int m_tagIndex;
};

// A combo box cell of a table: the absolute tag index of its cell.
class JORV3WIDGETS_EXPORT JorvTableComboBox : public QComboBox
{
public:
    explicit JorvTableComboBox(int tagIndex) : m_tagIndex(tagIndex) {}
    int tagIndex() const { return m_tagIndex; }

private:
    int m_tagIndex;
};

// Shows a tag's array (typically a matrix with columns and rows in its data property) as
// a table of texts, check boxes or combo boxes, and writes edits back: one cell, a
// selection filled with one value, or a numeric ramp between the clicked and the edited
// cell. A second name selects the matrix row shown, or the row highlighted.
class JORV3WIDGETS_EXPORT JorvTableWidget : public QTableWidget, public JorvWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(QString name READ getNames WRITE setNames)
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)
    Q_PROPERTY(Qt::Alignment alignment READ getAlignment WRITE setAlignment)
    Q_PROPERTY(bool swapRowsAndColumns READ isSwapRowsAndColumns WRITE setSwapRowsAndColumns)
    Q_PROPERTY(bool tableEditable READ isTableEditable WRITE setTableEditable)
    Q_PROPERTY(QString itemsStringList READ getItemsStringList WRITE setItemsStringList)
    Q_PROPERTY(bool itemsAsComboBox READ isItemsAsComboBox WRITE setItemsAsComboBox)
    Q_PROPERTY(bool itemsAsCheckBox READ isItemsAsCheckBox WRITE setItemsAsCheckBox)
    Q_PROPERTY(bool itemsAsBitArray READ isItemsAsBitArray WRITE setItemsAsBitArray)
    Q_PROPERTY(bool indexHighlighted READ isIndexHighlighted WRITE setIndexHighlighted)
    Q_PROPERTY(QColor indexColor READ indexColor WRITE setIndexColor)

public:
    explicit JorvTableWidget(QWidget *parent = nullptr);
    ~JorvTableWidget() override;

    Qt::Alignment getAlignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    bool isSwapRowsAndColumns() const { return m_swap; }
    bool isTableEditable() const { return m_editable; }
    QString getItemsStringList() const { return joinItems(m_items); }
    bool isItemsAsComboBox() const { return m_itemsAsComboBox; }
    bool isItemsAsCheckBox() const { return m_itemsAsCheckBox; }
    bool isItemsAsBitArray() const { return m_itemsAsBitArray; }
    bool isIndexHighlighted() const { return m_indexHighlighted; }
    QColor indexColor() const { return m_indexColor; }
    // Empties the table; the next delivery builds it again.
    void clearJorvTable();

signals:
    void setHelpHyperLinkSignal(QString helpHyperLink);
    void savePropertiesSignal(QString widgetProperties);

public slots:
    void setIndex(const int &index) override;
    void setCount(const int &count) override;
    void setNames(const QString &names) override;

private slots:
    void ItemChanged(QTableWidgetItem *cellItem);
    void CurrentCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn);
    void CellClicked(int row, int column);
    void CellPressed(int row, int column);
    void CurrentIndexChanged(int value);
    void StateChanged(int state);

public slots:
    void userUpdate(QString name, JorvVArray varray, int index, int publisherStatus, QVariant updateSource);
    virtual void UserUpdate(const QString &name, JorvVArray &varray, int index,
                            int publisherStatus, QVariant updateSource);
    void setSwapRowsAndColumns(bool flag) { m_swap = flag; }
    void setTableEditable(bool flag) { m_editable = flag; }
    void setItemsStringList(QString items) { m_items = splitItems(items); }
    void setItemsAsComboBox(bool flag) { m_itemsAsComboBox = flag; }
    void setItemsAsCheckBox(bool flag) { m_itemsAsCheckBox = flag; }
    void setItemsAsBitArray(bool flag) { m_itemsAsBitArray = flag; }
    void setIndexHighlighted(bool flag) { m_indexHighlighted = flag; }
    void setIndexColor(QColor color) { m_indexColor = color; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setColumnHeaders(QStringList list);
    void setRowHeaders(QStringList list);
    QString setBitArrayItem(unsigned value) const { return bitArrayText(m_items, value); }

    int nameIndexOf(const QString &tag) const;
    int columnsOfData() const;  // C: at least 1
    int rowsOfData() const;     // R: at least 1
    bool twoNameMode() const;
    bool comboMode() const { return m_itemsAsComboBox && !m_items.isEmpty(); }
    void readHeaderTemplates();
    void buildTable(const JorvVArray &varray);
    void showCells(int start, int m);
    void highlightSelectedRow();
    QStringList numberedHeaders(QStringList list, int sectionCount) const;
    void writeCache(int lowest, int highest);

    int m_designedColumns = -1;
    int m_designedRows = -1;
    int m_currentColumn = -1;
    int m_clickedColumn = -1;
    int m_currentRow = -1;
    int m_clickedRow = -1;
    int m_selectedRow = 0;
    int m_highlightedRow = -1;
    QColor m_indexColor;
    QBrush m_savedBrush;
    QTableWidgetItem *m_verticalTemplate = nullptr;    // header item 0 when it holds "#"
    QTableWidgetItem *m_horizontalTemplate = nullptr;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_swap = false;
    bool m_editable = false;
    QStringList m_items;
    bool m_itemsAsComboBox = false;
    bool m_itemsAsCheckBox = false;
    bool m_itemsAsBitArray = false;
    bool m_indexHighlighted = false;
    JorvVArray m_cache;  // element k: the tag element at widget index + k
};

#endif // JORVTABLEWIDGET_H
