/*
 * Declares a display-only label with a format string and three conditions, each pairing an integer
 * with a text and a picture. The numbered properties and slots are thin wrappers that pass an
 * index from 0 to 2 to shared private methods, so a change in behaviour belongs in those methods.
 * Setters store the configuration, and UserUpdate applies it to the next value that covers the
 * element. The label owns its pictures through raw pointers and frees them in its destructor.
 */
#ifndef JORVLABELWIDGET_H
#define JORVLABELWIDGET_H

#include <jorvwidgets/jorvwidgetbase.h>

#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>

// Shows one element of a tag as formatted text, as one of three condition texts or
// pictures, or as a picture named by the value. Writes nothing back.
class JORV3WIDGETS_EXPORT JorvLabelWidget : public QLabel, public JorvWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)
    Q_PROPERTY(QString formatString READ formatString WRITE setFormatString)
    Q_PROPERTY(QString condition1text READ condition1text WRITE setCondition1Text)
    Q_PROPERTY(QPixmap condition1pixmap READ condition1pixmapValue WRITE setCondition1Pixmap)
    Q_PROPERTY(int condition1Value READ condition1Value WRITE setCondition1Value)
    Q_PROPERTY(bool condition1UseJpg READ condition1UseJpg WRITE setCondition1UseJpg)
    Q_PROPERTY(QString condition2text READ condition2text WRITE setCondition2Text)
    Q_PROPERTY(QPixmap condition2pixmap READ condition2pixmapValue WRITE setCondition2Pixmap)
    Q_PROPERTY(int condition2Value READ condition2Value WRITE setCondition2Value)
    Q_PROPERTY(bool condition2UseJpg READ condition2UseJpg WRITE setCondition2UseJpg)
    Q_PROPERTY(QString condition3text READ condition3text WRITE setCondition3Text)
    Q_PROPERTY(QPixmap condition3pixmap READ condition3pixmapValue WRITE setCondition3Pixmap)
    Q_PROPERTY(int condition3Value READ condition3Value WRITE setCondition3Value)
    Q_PROPERTY(bool condition3UseJpg READ condition3UseJpg WRITE setCondition3UseJpg)

public:
    JorvLabelWidget(const QString &text, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    explicit JorvLabelWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~JorvLabelWidget() override;

    QString name() const { return getName(0); }
    QString formatString() const { return m_formatString; }
    QString condition1text() const { return m_conditions[0].text; }
    QString condition2text() const { return m_conditions[1].text; }
    QString condition3text() const { return m_conditions[2].text; }
    int condition1Value() const { return m_conditions[0].value; }
    int condition2Value() const { return m_conditions[1].value; }
    int condition3Value() const { return m_conditions[2].value; }
    bool condition1UseJpg() const { return m_conditions[0].useJpg; }
    bool condition2UseJpg() const { return m_conditions[1].useJpg; }
    bool condition3UseJpg() const { return m_conditions[2].useJpg; }
    // Null until a picture has been set. The label keeps ownership, so the pointer must not be
    // deleted or used after the label is gone.
    const QPixmap *condition2pixmap() const { return m_conditions[1].pixmap; }
    const QPixmap *condition3pixmap() const { return m_conditions[2].pixmap; }

    // The text a format string makes of a value; empty with ok false when the value does
    // not convert or the format is not a single printf conversion.
    static QString formatValue(const QString &format, const QVariant &value, bool *ok);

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
    // A non-empty format string switches off the conditions and the plain text; an empty one
    // switches them on again.
    void setFormatString(QString text);
    // Public names count from 1 and the array from 0, so condition 1 is m_conditions[0].
    void setCondition1Text(QString text) { setConditionText(0, text); }
    void setCondition2Text(QString text) { setConditionText(1, text); }
    void setCondition3Text(QString text) { setConditionText(2, text); }
    // Also puts the picture on the label at once, unlike the text, value and flag setters.
    void setCondition1Pixmap(const QPixmap &pixmap) { setConditionPixmap(0, pixmap); }
    void setCondition2Pixmap(const QPixmap &pixmap) { setConditionPixmap(1, pixmap); }
    void setCondition3Pixmap(const QPixmap &pixmap) { setConditionPixmap(2, pixmap); }
    void setCondition1Value(int value) { setConditionValue(0, value); }
    void setCondition2Value(int value) { setConditionValue(1, value); }
    void setCondition3Value(int value) { setConditionValue(2, value); }
    void setCondition1UseJpg(bool flag) { setConditionUseJpg(0, flag); }
    void setCondition2UseJpg(bool flag) { setConditionUseJpg(1, flag); }
    void setCondition3UseJpg(bool flag) { setConditionUseJpg(2, flag); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // What to show for one integer value. The struct has no destructor of its own: the label
    // deletes the pixmap, so a copied Condition would share the pointer without owning it.
    struct Condition
    {
        QString text;
        QPixmap *pixmap = nullptr;  // owned; created on the first set
        int value = 0;
        // Selects the picture instead of the text when the value matches, whatever the picture's
        // file format.
        bool useJpg = false;
    };

    // The index passed to these helpers must be 0 to 2, as none of them checks it.
    void setConditionText(int i, const QString &text);
    void setConditionPixmap(int i, const QPixmap &pixmap);
    void setConditionValue(int i, int value);
    void setConditionUseJpg(int i, bool flag);
    // Returns a copy, or a null pixmap when none is set, so the pixmap properties can be read at
    // any time.
    QPixmap conditionPixmapValue(int i) const;
    QPixmap condition1pixmapValue() const { return conditionPixmapValue(0); }
    QPixmap condition2pixmapValue() const { return conditionPixmapValue(1); }
    QPixmap condition3pixmapValue() const { return conditionPixmapValue(2); }
    // Returns false when the value is not an integer or matches no condition, which sends the
    // caller on to showPlainText.
    bool showCondition(const QVariant &element);
    void showPlainText(const QString &text);
    // Returns a new object that the caller must delete, or null when the text names no loadable
    // picture.
    QPixmap *loadNamedPicture(const QString &text) const;

    QPixmap *m_picture = nullptr;  // picture named by the last plain text; owned
    // Last text handled by showPlainText; formatted values and condition texts do not change it.
    QString m_lastText;
    QString m_formatString;
    Condition m_conditions[3];
};

#endif // JORVLABELWIDGET_H
