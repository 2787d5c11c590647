/*
 * Draws each tag's array as a curve and keeps the curves in a map by tag name. A placeholder curve
 * stands there until UserUpdate gets the first block of a tag, which replaces it by a curve in the
 * colour of the tag's name index; later blocks write into that curve's arrays, and a replot shows
 * them. The curves read those arrays directly, so each Node must hand them over again when they
 * are resized. Scale settings leave as one string through savePropertiesSignal, also on closing
 * and destruction.
 */
#include "jorvanalogplotwidget.h"
#include "jorvplotmacros_p.h"

#include <QtCore/QRandomGenerator>

#include <qwt_legend.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <algorithm>

using namespace JorvPlotInternal;

namespace {
const QString PlaceholderName = QStringLiteral("AnalogPlot");
}

JorvAnalogPlotWidget::Node::Node(QwtPlot *plot, const QString &title, const QPen &pen, int points)
    : QwtPlotCurve(title)
{
    attach(plot);
    setPen(pen);
    const int n = std::max(points, 0);
    m_x.resize(n);
    m_y.resize(n);
    for (int i = 0; i < n; ++i) {
        m_x[i] = i + 1;
        m_y[i] = QRandomGenerator::global()->bounded(100);
    }
    // The curve keeps these pointers and copies nothing, so the arrays must live as long as the
    // curve, and changed values show at the next replot.
    setRawSamples(m_x.constData(), m_y.constData(), n);
}

JorvAnalogPlotWidget::Node::~Node()
{
    detach();
}

QRectF JorvAnalogPlotWidget::Node::boundingRect() const
{
    return m_bounds;
}

void JorvAnalogPlotWidget::Node::setValues(const JorvVArray &values, int index)
{
    // One past the last position written: index 3 with 4 values gives 7, so a curve of 5 points
    // grows to 7. A negative index drops the leading values: index -2 with 5 values writes
    // positions 0 to 2 from values 2 to 4.
    const int end = index + values.size();
    if (end > m_y.size()) {
        m_x.resize(end);
        m_y.resize(end);
        for (int j = 0; j < end; ++j) {
            m_x[j] = j + 1;
            m_y[j] = 0.0;
        }
        // Resizing may have moved the arrays, so the curve must get the new pointers and length
        // before it is drawn again.
        setRawSamples(m_x.constData(), m_y.constData(), end);
    }
    for (int k = std::max(index, 0); k < end; ++k)
        m_y[k] = values.at(k - index).toDouble();  // 0 when it does not convert

    // Without points there is no first or last x to build the rectangle from.
    if (m_y.isEmpty())
        return;
    double top = -1e10;
    double bottom = 1e10;
    for (double y : m_y) {
        top = std::max(top, y);
        bottom = std::min(bottom, y);
    }
    // The lower value goes in as the rectangle's top edge, since y grows upwards in plot
    // coordinates; that keeps the height from being negative.
    m_bounds = QRectF(QPointF(m_x.first(), bottom), QPointF(m_x.last(), top));
}

JorvAnalogPlotWidget::JorvAnalogPlotWidget(QWidget *parent)
    : QwtPlot(parent)
    , JorvWidgetBase(this, backgroundRole())
{
    m_colours[0] = Qt::blue;
    m_colours[1] = Qt::red;
    m_colours[2] = Qt::yellow;
    m_colours[3] = Qt::cyan;
    m_colours[4] = Qt::magenta;
    m_colours[5] = Qt::white;
    alignScales();
    insertLegend(new QwtLegend, QwtPlot::BottomLegend, -1);

    // Shown in Qt Designer and until the first tag arrives.
    addKey(QPen(Qt::darkGray), PlaceholderName, 10);

    setAxisScale(QwtPlot::xBottom, 1, 10);
    setAxisScale(QwtPlot::yLeft, 0, 100);
    // Must follow the fixed range above, because setAxisScale turns auto-scaling off.
    setAxisAutoScale(QwtPlot::yLeft, true);

    offerForDragging(this, QwtPlot::yLeft, Qt::SizeVerCursor);
    offerForDragging(this, QwtPlot::xBottom, Qt::SizeHorCursor);

    attachGrid(this, this);
    plotLayout()->setAlignCanvasToScales(true);
    replot();
}

JorvAnalogPlotWidget::~JorvAnalogPlotWidget()
{
    saveWidgetProperties();
    // Each curve detaches itself when deleted, so this has to happen while the plot still exists
    // and leaves it no curve to delete a second time.
    deleteAll();
    // The plot would otherwise delete its attached items, this grid among them.
    QwtPlotGrid::detach();
}

JORV_DEFINE_WINDOW_SETTERS(JorvAnalogPlotWidget)
JORV_DEFINE_NAMES_SETTER(JorvAnalogPlotWidget)
JORV_DEFINE_PLOT_COMMON(JorvAnalogPlotWidget)
JORV_DEFINE_PLOT_XY_SCALES(JorvAnalogPlotWidget)

QColor JorvAnalogPlotWidget::curveColour(int nameIndex) const
{
    // A negative index counts as 0; index 7 gives 7 % 6 = 1, the second colour.
    return m_colours[std::max(nameIndex, 0) % 6];
}

QFont JorvAnalogPlotWidget::xAxisTitleFont() const { return axisTitle(QwtPlot::xBottom).font(); }
QFont JorvAnalogPlotWidget::yAxisTitleFont() const { return axisTitle(QwtPlot::yLeft).font(); }
QFont JorvAnalogPlotWidget::xAxisFont() const { return axisFont(QwtPlot::xBottom); }
QFont JorvAnalogPlotWidget::yAxisFont() const { return axisFont(QwtPlot::yLeft); }

void JorvAnalogPlotWidget::setMinMaxY(double min, double max)
{
    setAxisScale(QwtPlot::yLeft, min, max);  // switches auto-scaling off
    replot();
    saveWidgetProperties();
    emit autoScaleY(false);
}

// One end is replaced as the scale holds it, so a reversed scale stays reversed.
void JorvAnalogPlotWidget::setXAxisTitleFont(QFont font) { setAxisTitleFont(this, QwtPlot::xBottom, font); }
void JorvAnalogPlotWidget::setYAxisTitleFont(QFont font) { setAxisTitleFont(this, QwtPlot::yLeft, font); }
void JorvAnalogPlotWidget::setXAxisFont(QFont font) { setAxisFont(QwtPlot::xBottom, font); }
void JorvAnalogPlotWidget::setYAxisFont(QFont font) { setAxisFont(QwtPlot::yLeft, font); }

void JorvAnalogPlotWidget::saveWidgetProperties()
{
    emit savePropertiesSignal(scalePropertiesText(this, autoScaleY(), m_centredX, m_reversedX));
}

void JorvAnalogPlotWidget::loadWidgetProperties(QString saved)
{
    loadScaleProperties(this, saved, [](const QString &, double) {});
}

void JorvAnalogPlotWidget::disconnectingFromSubscription(JorvWidgetSubscription *subscription)
{
    removeKey(subscription->getName());
}

void JorvAnalogPlotWidget::closeEvent(QCloseEvent *event)
{
    saveWidgetProperties();
    // The destructor calls this again later, which is harmless because the map is empty by then.
    deleteAll();
    QwtPlot::closeEvent(event);
}

void JorvAnalogPlotWidget::UserUpdate(const QString &name, JorvVArray &varray, int index,
                                      int publisherStatus, QVariant)
{
    const int i = nameIndexOf(*this, name);
    if (i >= 0 && getJorvSubscription(i) && publisherStatus != -1) {
        bool draw = true;
        // Status 1 with index 0 starts the curve afresh at the size of this block; a following
        // block with a higher index finds that curve and extends it. For other statuses
        // checkJorvUpdate decides, and 0 means the values are not drawn.
        if (publisherStatus == 1) {
            if (index == 0) {
                removeKey(PlaceholderName);
                addKey(QPen(curveColour(i)), name, varray.size());
                setMinMaxX(1, varray.size());
            }
        } else if (checkJorvUpdate(varray, index) == 0) {
            draw = false;
        }
        if (draw) {
            // Null when no block from index 0 has created the curve yet, or when it was removed;
            // the values are then dropped.
            if (Node *node = m_curves.value(name))
                node->setValues(varray, index);
        }
    }
    if (i == 0)
        finishJorvUpdate(publisherStatus);  // the status colours of the first tag
    replot();
}

void JorvAnalogPlotWidget::addKey(QPen pen, QString name, int count)
{
    // Inserting over an existing name would lose the pointer to the old curve, which would stay
    // attached to the plot.
    removeKey(name);
    m_curves.insert(name, new Node(this, name, pen, count));
}

void JorvAnalogPlotWidget::removeKey(QString name)
{
    // take gives null for an unknown name, and deleting null does nothing.
    delete m_curves.take(name);
}

void JorvAnalogPlotWidget::deleteAll()
{
    qDeleteAll(m_curves);
    m_curves.clear();
}

void JorvAnalogPlotWidget::alignScales()
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    for (int axisId = 0; axisId < QwtPlot::axisCnt; ++axisId) {
        if (QwtScaleWidget *axis = axisWidget(axisId))
            axis->setMargin(0);
        if (QwtScaleDraw *draw = axisScaleDraw(axisId))
            draw->enableComponent(QwtAbstractScaleDraw::Backbone, false);
    }
}
