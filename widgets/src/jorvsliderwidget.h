#ifndef JORVSLIDERWIDGET_H
#define JORVSLIDERWIDGET_H

#include <jorvwidgets/jorvwidgetbase.h>

#include <QtWidgets/QSlider>

// A slider that shows one integer element of a tag and writes the user's value back
// unless read-only. A received value outside the range widens the range.
class JORV3WIDGETS_EXPORT JorvSliderWidget : public QSlider, public JorvWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(int index READ getIndex WRITE setIndex)
    Q_PROPERTY(int count READ getCount WRITE setCount)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool autoRange READ isAutoRange WRITE setAutoRange)
    Q_PROPERTY(bool filterPeaks READ isFilterPeaks WRITE setFilterPeaks)
public:
    explicit JorvSliderWidget(QWidget *parent = nullptr);
    ~JorvSliderWidget() override;

    QString name() const { return getName(0); }
    bool isReadOnly() const { return m_readOnly; }
    bool isAutoRange() const { return m_autoRange; }
    bool isFilterPeaks() const { return m_filterPeaks; }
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
    void setAutoRange(bool flag) { m_autoRange = flag; }
    void setAutoRange() { setAutoRange(true); }
    void setFilterPeaks(bool flag) { m_filterPeaks = flag; }
    void setFilterPeaks() { setFilterPeaks(true); }
protected:
    void keyPressEvent(QKeyEvent *event) override;
    void sliderChange(SliderChange change) override;
private:
    bool m_readOnly = false;
    bool m_autoRange = false;    // stored for forms; a received value always widens the range
    bool m_filterPeaks = false;  // stored for forms; no behaviour of its own
    int m_lastValue;
};

#endif // JORVSLIDERWIDGET_H
