/*
 * Turns tag updates into bars and bar drags into written values. UserUpdate passes an accepted
 * update to applyUpdate, which stores it in a flag array or in m_values, and drawBars builds the
 * samples of one series from the shown row. In the other direction the picker's signals reach
 * moved and selected, which edit the first tag's array in place and write one value on release.
 * Both paths share m_values and m_shownRow, so an update that arrives during a drag changes the
 * array being dragged.
 */
#include "jorvhistogramwidget.h"
#include "jorvplotpicker.h"
#include "jorvplotmacros_p.h"

#include <QtCore/QRandomGenerator>

#include <qwt_picker_machine.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_layout.h>
#include <qwt_samples.h>
#include <qwt_text.h>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace JorvPlotInternal;

namespace {

const char *const SeriesTitles[3] = {"jorv histogram1", "jorv histogram2", "jorv histogram3"};

// Bar j stands on zone j + 1.
QwtIntervalSample bar(int j, double height)
{
    // The upper edge is excluded, so neighbouring bars share no border value: bar 0 covers 0.5 up
    // to, but not including, 1.5.
    return QwtIntervalSample(height, QwtInterval(j + 0.5, j + 1.5, QwtInterval::ExcludeMaximum));
}

} // namespace

JorvHistogramWidget::JorvHistogramWidget(QWidget *parent)
    : QwtPlot(parent)
    , JorvWidgetBase(this, backgroundRole())
{
    m_savedCursor = canvas()->cursor();
    plotLayout()->setAlignCanvasToScales(true);
    attachGrid(this, this);

    m_values[0].resize(10);
    setAxisScale(QwtPlot::yLeft, 0, 100);
    setAxisScale(QwtPlot::xBottom, 0.5, 10.5);

    offerForDragging(this, QwtPlot::yLeft, Qt::SizeVerCursor);
    offerForDragging(this, QwtPlot::xBottom, Qt::SizeHorCursor);

    // Shown in Qt Designer and until data arrives.
    QVector<QwtIntervalSample> samples;
    for (int j = 0; j < 10; ++j) {
        m_values[0][j] = QRandomGenerator::global()->bounded(101);
        samples.append(bar(j, m_values[0][j]));
    }
    m_series[0] = new JorvHistogram(QString::fromLatin1(SeriesTitles[0]), Qt::darkGray, QBrush(), QBrush());
    m_series[0]->attach(this);
    m_series[0]->setSamples(samples);
    replot();
}

JorvHistogramWidget::~JorvHistogramWidget()
{
    // The scales are read for saving while the plot is still whole. Series and picker go next
    // because they hold pointers to the flag and value arrays, members that are destroyed after
    // this body.
    saveWidgetProperties();
    deleteSeriesAndPicker();
    // The plot would otherwise delete its attached items, this grid among them.
    QwtPlotGrid::detach();
}

JORV_DEFINE_WINDOW_SETTERS(JorvHistogramWidget)
JORV_DEFINE_NAMES_SETTER(JorvHistogramWidget)
JORV_DEFINE_PLOT_COMMON(JorvHistogramWidget)
JORV_DEFINE_PLOT_XY_SCALES(JorvHistogramWidget)

QColor JorvHistogramWidget::colorByIndex(int i) const
{
    return i >= 0 && i < 3 ? m_colours[i] : QColor(Qt::black);
}

double JorvHistogramWidget::baseline() const
{
    return m_series[0] ? m_series[0]->baseline() : 0.0;
}

void JorvHistogramWidget::setSeriesColour(int i, const QColor &colour)
{
    m_colours[i] = colour;
    if (m_series[i])
        m_series[i]->colour(colour, m_modeBrush, m_stateBrush);
    replot();
}

void JorvHistogramWidget::setModeBrush(QBrush brush)
{
    m_modeBrush = brush;
    for (int i = 0; i < 3; ++i) {
        if (m_series[i])
            m_series[i]->colour(colorByIndex(i), m_modeBrush, m_stateBrush);
    }
    replot();
}

void JorvHistogramWidget::setStateBrush(QBrush brush)
{
    m_stateBrush = brush;
    setModeBrush(m_modeBrush);
}

void JorvHistogramWidget::setBaseline(double value)
{
    for (JorvHistogram *series : m_series) {
        if (series)
            series->setBaseline(value);
    }
    replot();
}

void JorvHistogramWidget::setBaselineCentered(bool flag)
{
    m_baselineCentred = flag;
    replot();
}

void JorvHistogramWidget::setIgnoreZeros(bool flag)
{
    m_ignoreZeros = flag;
    replot();
}

void JorvHistogramWidget::setMinMaxY(double min, double max)
{
    // For 0 to 100 the grab range becomes -5 to 105, so a drag may overshoot the scale ends a
    // little before inGrabRange turns false.
    m_lowerBound = min - 0.05 * (max - min);
    m_upperBound = max + 0.05 * (max - min);
    setAxisScale(QwtPlot::yLeft, min, max);  // switches auto-scaling off
    replot();
    saveWidgetProperties();
}

// One end is replaced as the scale holds it, so a reversed scale stays reversed.
void JorvHistogramWidget::setPickerActive(bool flag)
{
    m_pickerActive = flag;
    if (!flag) {
        if (m_picker) {
            disconnect(m_picker, nullptr, this, nullptr);
            delete m_picker;
            m_picker = nullptr;
        }
        return;
    }
    if (m_picker)  // already on: the existing picker stays
        return;
    m_picker = new JorvPlotPicker(canvas(), m_pickerGrid, &m_values[0]);
    m_picker->setStateMachine(new QwtPickerDragPointMachine);
    m_picker->setTrackerMode(QwtPicker::ActiveOnly);
    connect(m_picker, static_cast<void (QwtPlotPicker::*)(const QPointF &)>(&QwtPlotPicker::moved),
            this, &JorvHistogramWidget::moved);
    connect(m_picker, static_cast<void (QwtPlotPicker::*)(const QPointF &)>(&QwtPlotPicker::selected),
            this, &JorvHistogramWidget::selected);
}

void JorvHistogramWidget::setPickerGrid(double value)
{
    // The negated comparison also refuses NaN, since NaN > 0.0 is false; infinity needs the second
    // test.
    if (!(value > 0.0) || !std::isfinite(value)) {
        qWarning().noquote() << QStringLiteral("JorvHistogramWidget: *** %1: picker grid %2 refused, it must be above 0; keeping %3")
                                    .arg(objectName()).arg(value).arg(m_pickerGrid);
        return;
    }
    m_pickerGrid = value;
    if (m_picker)
        m_picker->setGrid(value);
}

void JorvHistogramWidget::saveWidgetProperties()
{
    emit savePropertiesSignal(scalePropertiesText(this, autoScaleY(), m_centredX, m_reversedX)
                              + QStringLiteral(",relativeY:") + flagText(m_baselineCentred));
}

void JorvHistogramWidget::loadWidgetProperties(QString saved)
{
    loadScaleProperties(this, saved, [this](const QString &key, double value) {
        if (key == QLatin1String("relativeY")) {
            m_baselineCentred = flagValue(value);
            replot();
        }
    });
}

void JorvHistogramWidget::closeEvent(QCloseEvent *event)
{
    saveWidgetProperties();
    deleteSeriesAndPicker();
    QwtPlot::closeEvent(event);
}

// Runs on close and again on destruction. Resetting the pointers makes the second delete harmless
// and lets updates and setters that arrive in between test for null.
void JorvHistogramWidget::deleteSeriesAndPicker()
{
    for (JorvHistogram *&series : m_series) {
        delete series;
        series = nullptr;
    }
    delete m_picker;
    m_picker = nullptr;
}

void JorvHistogramWidget::UserUpdate(const QString &name, JorvVArray &varray, int index,
                                     int publisherStatus, QVariant)
{
    int i = nameIndexOf(*this, name);
    if (i >= 0 && getJorvSubscription(i) && publisherStatus != -1)
        i = applyUpdate(name, i, varray, index, publisherStatus);
    // applyUpdate turns index 1 into 0 when the second tag selects a row, so that update finishes
    // the first tag's status as well.
    if (i == 0)
        finishJorvUpdate(publisherStatus);  // the status colours of the first tag
    replot();
}

int JorvHistogramWidget::applyUpdate(const QString &name, int i, JorvVArray &varray, int index,
                                     int publisherStatus)
{
    if (publisherStatus != 1 && checkJorvUpdate(varray, index) == 0)
        return i;
    const int n = varray.size();

    // Flag tags are recognised by name before the index matters, so they may stand anywhere in the
    // name list. The series read the array through its pointer while painting, and the replot in
    // UserUpdate makes new flags visible.
    if (!modeName().isEmpty() && name.endsWith(modeName(), Qt::CaseSensitive)) {
        setFlags(m_modeFlags, varray, index);
        for (JorvHistogram *series : m_series) {
            if (series)
                series->setModeFlags(&m_modeFlags);
        }
        return i;
    }
    if (isStateName(name)) {
        setFlags(m_stateFlags, varray, index);
        for (JorvHistogram *series : m_series) {
            if (series)
                series->setStateFlags(&m_stateFlags);
        }
        return i;
    }
    if (i > 2)  // three value tags at most
        return i;

    Values &values = m_values[i];
    // The array is sized to exactly index + n, so status 1 may also shrink it. Growing from 10 to
    // 12 zeroes positions 10 and 11, which QVarLengthArray leaves uninitialised; after a shrink
    // the fill range is empty.
    if (publisherStatus == 1 || values.size() < index + n) {
        const int old = values.size();
        values.resize(index + n);
        std::fill(values.begin() + std::min(old, int(values.size())), values.end(), 0.0);
        emit autoScaleY(axisAutoScale(QwtPlot::yLeft));
        if (i == 0) {
            if (m_series[0])
                m_series[0]->colour(m_colours[0], m_modeBrush, m_stateBrush);
            const JorvWidgetSubscription *first = getJorvSubscription(0);
            m_rows = std::max(1, first->pubNbrRows());
            setMinMaxX(0.5, std::max(1, first->pubNbrCols()) + 0.5);
        } else if (m_rows == 1 && values.size() > 1) {
            // Overlays are created only beside a first tag of one row, and a tag with a single
            // value gets none. An update of the third tag also creates the second series if it is
            // missing.
            for (int s = 1; s <= i; ++s)
                createSeries(s);
        }
    }
    for (int k = 0; k < n; ++k) {
        bool ok = false;
        // A value that does not convert to a number leaves the earlier one in place.
        const double value = varray.at(k).toDouble(&ok);
        if (ok)
            values[index + k] = value;
    }

    // A first tag of several rows shows the row that a single-valued second tag names.
    if (m_rows > 1 && m_values[1].size() == 1) {
        // With 4 rows of 10 columns, a selector of 2 shows row 2 and sets the picker offset to 20;
        // a selector of 7 is held at row 3.
        m_shownRow = qBound(0, qRound(m_values[1][0]), m_rows - 1);
        if (m_picker)
            m_picker->setOffset(m_shownRow * pickerColumns());
        // The selector has no bars of its own, so the first tag's bars are rebuilt instead.
        i = 0;
    }
    drawBars(i);
    return i;
}

// Grows the array but never shrinks it, and zones outside this update keep their flags. New places
// are set to false explicitly because QVarLengthArray does not initialise them.
void JorvHistogramWidget::setFlags(JorvHistogram::Flags &flags, const JorvVArray &varray, int index)
{
    const int end = index + varray.size();
    if (flags.size() < end) {
        const int old = flags.size();
        flags.resize(end);
        std::fill(flags.begin() + old, flags.end(), false);
    }
    for (int k = 0; k < varray.size(); ++k)
        flags[index + k] = varray.at(k).toBool();
}

void JorvHistogramWidget::createSeries(int i)
{
    if (m_series[i])
        return;
    auto *series = new JorvHistogram(QString::fromLatin1(SeriesTitles[i]), m_colours[i], m_modeBrush, m_stateBrush);
    // A series created late has missed earlier flag and baseline changes, so it takes both over
    // here.
    series->setFlags(&m_modeFlags, &m_stateFlags);
    series->setBaseline(baseline());
    series->attach(this);
    m_series[i] = series;
}

// Rebuilds the samples of series i from the shown row. With centring on, it also moves the
// baseline of all existing series and the left scale. A tag with a single value draws nothing.
void JorvHistogramWidget::drawBars(int i)
{
    const JorvWidgetSubscription *subscription = getJorvSubscription(i);
    const Values &values = m_values[i];
    if (!subscription || values.size() <= 1)
        return;
    const int cols = std::max(1, subscription->pubNbrCols());
    const int start = m_shownRow * cols;
    const int end = start + cols - 1;
    int first = start;
    int last = end;
    double fill = 0.0;
    auto inArray = [&](int p) { return p >= 0 && p < values.size(); };

    if (m_baselineCentred) {
        // Narrows the range to the outermost non-zero values within plus or minus 100000; zeros
        // between them still count. For 0, 0, 5, 0, 7, 0 the range is positions 2 to 4 and the
        // mean 12 / 3 = 4. If no value qualifies, the range is empty, nothing is counted and each
        // bar gets 0.
        if (m_ignoreZeros) {
            first = INT_MAX;
            last = INT_MIN;
            for (int p = start; p <= end; ++p) {
                const double v = inArray(p) ? values[p] : 0.0;
                if (inArray(p) && std::abs(v) > 1e-6 && v >= -100000.0 && v <= 100000.0) {
                    first = std::min(first, p);
                    last = std::max(last, p);
                }
            }
        }
        double sum = 0.0;
        int counted = 0;
        for (int p = first; p <= last; ++p) {
            if (inArray(p)) {
                sum += values[p];
                ++counted;
            }
        }
        // A shown row beyond the array has no mean: the bars are drawn as they are.
        if (counted > 0) {
            const double mean = sum / counted;
            // Bars outside the range are given the mean itself, so they end on the baseline and
            // have no height.
            fill = mean;
            if (std::abs(mean - baseline()) > 1e-6) {
                setBaseline(mean);
                // The scale keeps its span and is centred on the mean: 0 to 100 with a mean of 60
                // shifts by 10 and becomes 10 to 110.
                const double shift = mean - (minimumY() + maximumY()) / 2.0;
                setAxisScale(QwtPlot::yLeft, minimumY() + shift, maximumY() + shift);
            }
        }
    }

    if (!m_series[i])
        return;
    QVector<QwtIntervalSample> samples;
    samples.reserve(cols);
    for (int j = 0; j < cols; ++j) {
        const int p = start + j;
        samples.append(bar(j, p >= first && p <= last && inArray(p) ? values[p] : fill));
    }
    m_series[i]->setSamples(samples);
}

// Serves the drag, without centring or fill. Positions beyond the array show 0, and the caller
// must replot.
void JorvHistogramWidget::redrawShownRow()
{
    if (!m_series[0])
        return;
    const int cols = pickerColumns();
    const int start = m_shownRow * cols;
    QVector<QwtIntervalSample> samples;
    samples.reserve(cols);
    for (int j = 0; j < cols; ++j) {
        const int p = start + j;
        samples.append(bar(j, p < m_values[0].size() ? m_values[0][p] : 0.0));
    }
    m_series[0]->setSamples(samples);
}

int JorvHistogramWidget::pickerColumns() const
{
    const JorvWidgetSubscription *first = getJorvSubscription(0);
    return first ? std::max(1, first->pubNbrCols()) : 1;
}

double JorvHistogramWidget::snapped(double height) const
{
    // The scale may be reversed, and qBound needs the smaller bound first. On a scale from 0 to
    // 100 with a grid of 5, a height of 47.8 becomes 50 and 104 becomes 100.
    const double lower = std::min(minimumY(), maximumY());
    const double upper = std::max(minimumY(), maximumY());
    return std::round(qBound(lower, height, upper) / m_pickerGrid) * m_pickerGrid;
}

bool JorvHistogramWidget::inGrabRange(int bar, double height) const
{
    return std::abs(bar - m_dragZone) <= 1 && height >= m_lowerBound && height <= m_upperBound;
}

void JorvHistogramWidget::moved(const QPointF &pos)
{
    // Inverse of bar(): x = 3.7 gives 2.7, rounded to bar 3, which covers 3.5 to 4.5.
    const int bar = qRound(pos.x() - 1);
    const double y = pos.y();
    const double snap = snapped(y);
    const int cols = pickerColumns();

    // The first move of a drag fixes the zone until selected resets it to -1, so sideways motion
    // cannot change another bar.
    if (m_dragZone == -1 && bar >= 0 && bar < cols) {
        m_grabbed = false;
        m_dragZone = m_lastBar = bar;
        m_lastY = m_startY = snap;
        if (m_picker)
            m_picker->setFixedZone(bar);
        m_savedCursor = canvas()->cursor();
    }
    // Position in the whole array: shown row 2 of 10 columns and zone 4 give 24.
    const int k = m_shownRow * cols + m_dragZone;
    if (m_dragZone != -1 && k < m_values[0].size()) {
        double &value = m_values[0][k];
        if (m_grabbed) {
            // Only the local array changes during the drag; the value is written back in selected,
            // on release.
            if (std::abs(value - snap) > 1e-6) {
                value = snap;
                redrawShownRow();
                replot();
            }
            const bool now = inGrabRange(bar, y);
            const bool before = inGrabRange(m_lastBar, m_lastY);
            if (now && (!before || bar != m_lastBar))
                canvas()->setCursor(Qt::ClosedHandCursor);
            else if (before && !now)
                canvas()->setCursor(Qt::OpenHandCursor);
        } else if (std::abs(bar - m_dragZone) <= 1) {
            // Grabbed near the top of the bar, or when the pointer crossed it.
            const bool near = std::abs(snap - value) <= m_pickerGrid;
            // A fast pointer can jump over the top of the bar between two moves: going from 40 to
            // 60 it passes a value of 50 without ever being within a grid step of 1.
            const bool crossed = value >= std::min(m_lastY, snap) && value <= std::max(m_lastY, snap);
            if (near || crossed) {
                m_grabbed = true;
                canvas()->setCursor(Qt::ClosedHandCursor);
            }
        }
    }
    // Stored last, because the crossing and cursor tests above compare with the previous position.
    m_lastBar = bar;
    m_lastY = y;
}

void JorvHistogramWidget::selected(const QPointF &pos)
{
    const int bar = qRound(pos.x() - 1);
    const double y = pos.y();
    const int k = m_shownRow * pickerColumns() + m_dragZone;
    if (m_grabbed) {
        m_grabbed = false;
        if (m_dragZone != -1 && k < m_values[0].size()) {
            double &value = m_values[0][k];
            if (inGrabRange(bar, y)) {
                value = snapped(y);
                // k counts over the whole array, so the shown row is the one written. A release
                // outside the grab range sends nothing.
                writeJorvValue(QVariant(value), k);
            } else {
                value = m_startY;
            }
            if (std::abs(value - m_lastY) > 1e-6) {
                redrawShownRow();
                replot();
            }
        }
    }
    // Needed after every release, whether the bar was grabbed or not: moved starts a new drag only
    // when the zone is -1.
    m_dragZone = -1;
    if (m_picker)
        m_picker->setFixedZone(-1);
    canvas()->setCursor(m_savedCursor);
}
