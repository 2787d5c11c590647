/*
 * Turns incoming tag values into a coloured image. UserUpdate writes them into m_history, setImage
 * wraps that array and the current flags in a new raster, and takeScalesAndColourRange then copies
 * the raster's intervals to the axes, the colour bar and the stored z limits. That order matters,
 * because the last step reads whatever raster is installed. The flag setters reuse the same steps,
 * but rebuild the image only once subscription 0 exists; until then they just store their value
 * for the first update.
 */
#include "jorvcolormapwidget.h"
#include "jorvcolormaps.h"
#include "jorvplotmacros_p.h"
#include "jorvspectrogramdata.h"

#include <QtGui/QFontMetrics>

#include <qwt_plot_layout.h>
#include <qwt_plot_panner.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <algorithm>

using namespace JorvPlotInternal;

// Starts with the demo raster and colours, which stay until data arrives. The raster has to be
// installed before its z interval is read for the colour bar.
JorvColorMapWidget::JorvColorMapWidget(QWidget *parent)
    : QwtPlot(parent)
    , QwtPlotSpectrogram(QString())
    , JorvWidgetBase(this, backgroundRole())
{
    QwtPlotSpectrogram::setRenderThreadCount(0);  // the system's ideal number of threads
    setColorMap(new DemoColorMap);
    setCachePolicy(QwtPlotRasterItem::PaintCache);
    setData(new DemoSpectrogramData);
    QwtPlotSpectrogram::attach(this);
    plotLayout()->setAlignCanvasToScales(true);
    attachGrid(this, this);

    // The colour bar on the right axis: the only scale the mouse drags.
    const QwtInterval z = QwtPlotSpectrogram::data()->interval(Qt::ZAxis);
    QwtScaleWidget *bar = axisWidget(QwtPlot::yRight);
    bar->setColorBarEnabled(true);
    // The spectrogram and the scale widget each own and delete their colour map, so each gets its
    // own instance; sharing one would delete it twice.
    bar->setColorMap(z, new DemoColorMap);
    offerForDragging(this, QwtPlot::yRight, Qt::SizeVerCursor);
    setAxisScale(QwtPlot::yRight, z.minValue(), z.maxValue());
    enableAxis(QwtPlot::yRight);
    // setAxisScale only marks the scale as outdated; the ticks are computed here, so the contour
    // levels have to be read afterwards.
    updateAxes();
    setContourLevels(axisScaleDiv(QwtPlot::yRight).ticks(QwtScaleDiv::MajorTick));

    const QFontMetrics metrics(axisWidget(QwtPlot::yLeft)->font());
    // Reserves room for a label as wide as "100.00", so the canvas does not shift sideways when
    // shorter labels come and go.
    axisScaleDraw(QwtPlot::yLeft)->setMinimumExtent(metrics.horizontalAdvance(QStringLiteral("100.00")));
    replot();
}

JorvColorMapWidget::~JorvColorMapWidget()
{
    saveWidgetProperties();
    // The plot would otherwise delete its attached items, this grid and spectrogram among them.
    QwtPlotSpectrogram::detach();
    QwtPlotGrid::detach();
}

JORV_DEFINE_WINDOW_SETTERS(JorvColorMapWidget)
JORV_DEFINE_PLOT_COMMON(JorvColorMapWidget)

void JorvColorMapWidget::setName(const QString &name, int index)
{
    JorvWidgetProperties::setName(name, index);
    update();
}

QString JorvColorMapWidget::zAxisTitle() const { return axisTitle(QwtPlot::yRight).text(); }
void JorvColorMapWidget::setZAxisTitle(QString title) { setAxisTitle(QwtPlot::yRight, title); }

// The cast is checked at run time because the installed raster may still be the demo one, which
// yields null.
const JorvSpectrogramData *JorvColorMapWidget::imageData() const
{
    return dynamic_cast<const JorvSpectrogramData *>(QwtPlotSpectrogram::data());
}

// Reads the current display mode, so callers switch ContourMode first and call this afterwards.
void JorvColorMapWidget::setContourPen()
{
    setDefaultContourPen(contourShown() ? QPen(m_contourColour) : QPen(Qt::NoPen));
}

void JorvColorMapWidget::showColorMap(bool flag)
{
    if (colorMapShown() == flag)
        return;
    setDisplayMode(QwtPlotSpectrogram::ImageMode, flag);
    setContourPen();
    emit colorMapShown(colorMapShown());
    replot();
}

void JorvColorMapWidget::showContour(bool flag)
{
    if (contourShown() == flag)
        return;
    setDisplayMode(QwtPlotSpectrogram::ContourMode, flag);
    setContourPen();
    emit contourShown(contourShown());
    saveWidgetProperties();
    replot();
}

void JorvColorMapWidget::setContourColor(QColor color)
{
    if (color == m_contourColour)
        return;
    m_contourColour = color;
    setContourPen();
    replot();
}

// Qwt limits the value to -1 to 255, so the signal carries alpha() and not the argument: 300 is
// stored and signalled as 255.
void JorvColorMapWidget::setAlpha(int value)
{
    if (alpha() == value)
        return;
    QwtPlotRasterItem::setAlpha(value);
    emit getAlpha(alpha());
    replot();
}

void JorvColorMapWidget::setSwapRowsAndColumns(bool flag)
{
    if (flag == m_swapRowsAndColumns)
        return;
    m_swapRowsAndColumns = flag;
    emit swapRowsAndColumns(flag);
}

// Only stores and signals the flag; the image picks it up when UserUpdate or another setter next
// calls setImage.
void JorvColorMapWidget::setIgnoreZeroData(bool flag)
{
    if (flag == m_ignoreZeroData)
        return;
    m_ignoreZeroData = flag;
    emit ignoreZeroData(flag);
}

// Shared by the three setters below, which pass their own field and signal. The field is assigned
// before setImage runs because setImage takes the flags from the members.
void JorvColorMapWidget::changeImageFlag(bool &field, bool flag, void (JorvColorMapWidget::*signal)(bool))
{
    if (flag == field)
        return;
    field = flag;
    emit (this->*signal)(flag);
    if (getJorvSubscription(0))
        setImage(m_minimumZ, m_maximumZ, m_ignoreZeroData);
    replot();  // the axis scales follow at the next update
    saveWidgetProperties();
}

void JorvColorMapWidget::setCenteredXY(bool flag)
{
    changeImageFlag(m_centredXY, flag, &JorvColorMapWidget::centeredXY);
}

void JorvColorMapWidget::setReversedX(bool flag)
{
    changeImageFlag(m_reversedX, flag, &JorvColorMapWidget::reversedX);
}

void JorvColorMapWidget::setBiCubicSpline(bool flag)
{
    changeImageFlag(m_biCubicSpline, flag, &JorvColorMapWidget::biCubicSpline);
}

// While the flag is on, takeScalesAndColourRange keeps copying the raster's z range into
// m_minimumZ and m_maximumZ. Switching it off therefore passes the last shown range on as the
// limits, unless a setter changed them in between.
void JorvColorMapWidget::setAutoScaleZ(bool flag)
{
    if (flag == m_autoScaleZ)
        return;
    m_autoScaleZ = flag;
    emit autoScaleZ(flag);
    if (getJorvSubscription(0)) {
        setImage(m_minimumZ, m_maximumZ, m_ignoreZeroData);
        const QwtInterval z = QwtPlotSpectrogram::data()->interval(Qt::ZAxis);
        setAxisScale(QwtPlot::yRight, z.minValue(), z.maxValue());
        takeScalesAndColourRange();
        replot();
    }
    saveWidgetProperties();
}

// Differences up to 1e-6 count as no change. The new limit is used by the next setImage. It is
// saved only with auto-scaling off, since otherwise the limits follow the data and are not a
// user's choice.
void JorvColorMapWidget::setMaximumZ(double maximum)
{
    if (std::abs(maximum - m_maximumZ) <= 1e-6)
        return;
    m_maximumZ = maximum;
    if (!m_autoScaleZ)
        saveWidgetProperties();
}

void JorvColorMapWidget::setMinimumZ(double minimum)
{
    if (std::abs(minimum - m_minimumZ) <= 1e-6)
        return;
    m_minimumZ = minimum;
    if (!m_autoScaleZ)
        saveWidgetProperties();
}

// Zoomer and panner are created and deleted as a pair, and the pointers are reset to null so that
// a later enable builds them again. Calling it twice with the same flag neither creates a second
// pair nor emits the signal.
void JorvColorMapWidget::setEnableZoomerPanner(bool flag)
{
    if (!flag) {
        delete m_zoomer;
        m_zoomer = nullptr;
        delete m_panner;
        m_panner = nullptr;
    } else if (!m_zoomer && !m_panner) {
        m_zoomer = new JorvZoomer(canvas());
        m_zoomer->setTrackerMode(QwtPicker::AlwaysOn);
        // In QwtPlotZoomer, MouseSelect2 returns to the unzoomed base and MouseSelect3 goes back
        // one step, so Ctrl with the right button resets and the right button alone steps back.
        m_zoomer->setMousePattern(QwtEventPattern::MouseSelect2, Qt::RightButton, Qt::ControlModifier);
        m_zoomer->setMousePattern(QwtEventPattern::MouseSelect3, Qt::RightButton);
        m_zoomer->setRubberBandPen(QPen(Qt::darkBlue));
        m_zoomer->setTrackerPen(QPen(Qt::darkBlue));
        m_panner = new QwtPlotPanner(canvas());
        // The right axis shows the colour range; panning it would put the bar's labels out of step
        // with the image's colours.
        m_panner->setAxisEnabled(QwtPlot::yRight, false);
        m_panner->setMouseButton(Qt::MidButton);
    }
    if (flag != m_zoomerPannerEnabled) {
        m_zoomerPannerEnabled = flag;
        emit enableZoomerPanner(flag);
    }
}

void JorvColorMapWidget::mousePressEvent(QMouseEvent *event)
{
    if (getJorvSubscription(0))
        initMouseScaling(this, event, m_columns, 0, 0, 0, 0, m_minimumZ, m_maximumZ);
    QwtPlot::mousePressEvent(event);
}

void JorvColorMapWidget::mouseMoveEvent(QMouseEvent *event)
{
    moveMouseScaling(event);
    QwtPlot::mouseMoveEvent(event);
}

// Does not store the dragged limits itself. It builds the raster with them, and
// takeScalesAndColourRange reads back the range the raster reports, stores it and, with
// auto-scaling off, saves it.
void JorvColorMapWidget::zScaleChange(double lower, double upper)
{
    qDebug().noquote() << objectName() << "zMin:" << lower << "zMax:" << upper;
    if (!getJorvSubscription(0))
        return;
    // With auto-scale z on, the data's own range wins: the drag changes nothing.
    setImage(lower, upper, m_ignoreZeroData);
    const QwtInterval z = QwtPlotSpectrogram::data()->interval(Qt::ZAxis);
    setAxisScale(QwtPlot::yRight, z.minValue(), z.maxValue());
    takeScalesAndColourRange();
    replot();
}

void JorvColorMapWidget::closeEvent(QCloseEvent *event)
{
    saveWidgetProperties();
    QwtPlot::closeEvent(event);
}

// The keys must match those loadWidgetProperties compares with, so a new property needs an entry
// in both. The limits come before the autoscaleZ flag, and loading applies the entries one by one
// as parseProperties returns them.
void JorvColorMapWidget::saveWidgetProperties()
{
    emit savePropertiesSignal(QStringLiteral("minZ:%1,maxZ:%2,autoscaleZ:%3,contour:%4,spline:%5,centeredXY:%6,reversedX:%7")
                                  .arg(scaleText(m_minimumZ), scaleText(m_maximumZ), flagText(m_autoScaleZ),
                                       flagText(contourShown()), flagText(m_biCubicSpline),
                                       flagText(m_centredXY), flagText(m_reversedX)));
}

// Works through the public setters, so a flag that differs from the current one is also signalled
// and saved again. Unknown keys are skipped, and properties absent from the text keep their
// values.
void JorvColorMapWidget::loadWidgetProperties(QString saved)
{
    for (const auto &part : parseProperties(saved)) {
        const QString &key = part.first;
        const double v = part.second;
        if (key == QLatin1String("minZ"))
            setMinimumZ(v);
        else if (key == QLatin1String("maxZ"))
            setMaximumZ(v);
        else if (key == QLatin1String("autoscaleZ"))
            setAutoScaleZ(flagValue(v));
        else if (key == QLatin1String("contour"))
            showContour(flagValue(v));
        else if (key == QLatin1String("spline"))
            setBiCubicSpline(flagValue(v));
        else if (key == QLatin1String("centeredXY"))
            setCenteredXY(flagValue(v));
        else if (key == QLatin1String("reversedX"))
            setReversedX(flagValue(v));
    }
}

// setData takes ownership and deletes the previous raster, so a pointer obtained earlier from
// data() or imageData() must not be used after this call. The raster receives the address of
// m_history, not a separate array.
void JorvColorMapWidget::setImage(double zMin, double zMax, bool ignoreZeros)
{
    setData(new JorvSpectrogramData(&m_history, m_rows, m_columns, zMin, zMax, m_autoScaleZ, m_centredXY,
                                    m_reversedX, ignoreZeros, m_biCubicSpline));
}

void JorvColorMapWidget::takeScalesAndColourRange()
{
    const QwtRasterData *raster = QwtPlotSpectrogram::data();
    const QwtInterval x = raster->interval(Qt::XAxis);
    const QwtInterval y = raster->interval(Qt::YAxis);
    const QwtInterval z = raster->interval(Qt::ZAxis);
    setAxisScale(QwtPlot::xBottom, x.minValue(), x.maxValue());
    setAxisScale(QwtPlot::yLeft, y.minValue(), y.maxValue());
    setAxisScale(QwtPlot::yRight, z.minValue(), z.maxValue());

    // A new map each time, because the scale widget deletes the one it held.
    axisWidget(QwtPlot::yRight)->setColorMap(z, new JorvColorMap);
    // Stores the range actually shown, which is how both auto-scaling and a drag reach the
    // minimumZ and maximumZ properties. The tolerance keeps rounding noise from causing a save.
    if (std::abs(m_minimumZ - z.minValue()) > 1e-6) {
        m_minimumZ = z.minValue();
        if (!m_autoScaleZ)
            saveWidgetProperties();
    }
    if (std::abs(m_maximumZ - z.maxValue()) > 1e-6) {
        m_maximumZ = z.maxValue();
        if (!m_autoScaleZ)
            saveWidgetProperties();
    }
    updateAxes();
    // Contours follow the colour bar's major ticks: a bar labelled 0, 20, 40 gets lines at 0, 20
    // and 40. updateAxes has to run first, or the ticks would still be those of the previous
    // range.
    setContourLevels(axisScaleDiv(QwtPlot::yRight).ticks(QwtScaleDiv::MajorTick));
}

void JorvColorMapWidget::UserUpdate(const QString &, JorvVArray &varray, int index, int publisherStatus,
                                    QVariant)
{
    // Status -1 is never accepted and status 1 always is, without asking checkJorvUpdate; other
    // values depend on its result.
    const bool accepted = publisherStatus != -1 && (publisherStatus == 1 || checkJorvUpdate(varray, index) > 0);
    if (accepted) {
        const int n = varray.size();
        const JorvWidgetSubscription *first = getJorvSubscription(0);
        if (m_historyDepth <= 0) {
            // A matrix may arrive in pieces, so the array only grows, and the row and column
            // counts are read again only when it does. With 6 values held, a piece of 4 at index 4
            // grows it to 8; resize keeps the first 6 and leaves the added doubles unset, hence
            // the fill from the old size.
            if (m_history.size() < index + n) {
                m_columns = std::max(1, first ? first->pubNbrCols() : 1);
                m_rows = std::max(1, first ? first->pubNbrRows() : 1);
                const int old = m_history.size();
                m_history.resize(index + n);
                std::fill(m_history.begin() + old, m_history.end(), 0.0);
            }
        } else if (m_history.size() < m_historyDepth * n) {
            // Each profile is one row, so 50 profiles of 200 values need 10000 places. The row
            // width has changed, so the old contents no longer line up and are cleared. A shorter
            // profile later keeps the wider layout.
            m_columns = n;
            m_rows = m_historyDepth;
            m_history.resize(m_historyDepth * n);
            std::fill(m_history.begin(), m_history.end(), 0.0);
        }

        // Values that do not convert keep what their position held.
        auto write = [&](int position, const QVariant &value) {
            bool ok = false;
            const double v = value.toDouble(&ok);
            if (ok && position >= 0 && position < m_history.size())
                m_history[position] = v;
        };
        // Status 1 writes from position 0, ignoring index and without moving the history rows. The
        // signals repeat the current settings so that connected controls can show them.
        if (publisherStatus == 1) {
            setColorMap(new JorvColorMap);
            for (int i = 0; i < n; ++i)
                write(i, varray.at(i));
            emit centeredXY(m_centredXY);
            emit reversedX(m_reversedX);
            emit colorMapShown(colorMapShown());
            emit contourShown(contourShown());
            emit getAlpha(alpha());
            emit swapRowsAndColumns(m_swapRowsAndColumns);
            emit biCubicSpline(m_biCubicSpline);
            emit ignoreZeroData(m_ignoreZeroData);
            emit autoScaleZ(m_autoScaleZ);
        } else {
            // The source and target ranges overlap with the target further on, so the copy must
            // run from the end; a forward copy would repeat row 0 through the rows. With 4 rows of
            // 3 columns, values 0 to 8 move to 3 to 11. The size test keeps both ranges inside the
            // array.
            if (m_historyDepth > 0 && m_columns > 0 && m_rows * m_columns <= m_history.size()) {
                // The newest profile goes into row 0; the oldest row drops out.
                std::copy_backward(m_history.begin(), m_history.begin() + (m_rows - 1) * m_columns,
                                   m_history.begin() + m_rows * m_columns);
                // Without this, a position that gets no valid value would show the previous
                // profile's value as if it were new.
                std::fill(m_history.begin(), m_history.begin() + m_columns, 0.0);
            }
            // Past the end of the history a write is dropped rather than run over it.
            for (int k = 0; k < n; ++k)
                write(index + k, varray.at(k));
        }
        // Zero values are kept in the image for status 1 even when ignoreZeroData is set; later
        // updates and setters apply the flag.
        setImage(m_minimumZ, m_maximumZ, publisherStatus != 1 && m_ignoreZeroData);
        takeScalesAndColourRange();
    }
    // Also runs for a rejected update, so finishJorvUpdate sees every status, including -1.
    finishJorvUpdate(publisherStatus);
    replot();
}
