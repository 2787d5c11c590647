/*
 * Chooses, bar by bar, which of three raised box symbols a Qwt histogram paints with. Qwt hands
 * drawColumn a sample without its index, so positionOf recovers the index from the interval and
 * symbolFor looks it up in two borrowed flag arrays. The arrays are read anew at each paint, so
 * changed flags show at the next replot without new samples.
 */
#include "jorvhistogram.h"

#include <QtGui/QPalette>

#include <qwt_column_symbol.h>

namespace {

// A null array, a position of -1 or one past the end counts as not flagged, so an array may be
// shorter than the series.
bool flagAt(const JorvHistogram::Flags *flags, int position)
{
    return flags && position >= 0 && position < flags->size() && flags->at(position);
}

void makeRaisedBox(QwtColumnSymbol *symbol, const QPalette &palette)
{
    symbol->setStyle(QwtColumnSymbol::Box);
    symbol->setFrameStyle(QwtColumnSymbol::Raised);
    symbol->setLineWidth(2);
    symbol->setPalette(palette);
}

} // namespace

JorvHistogram::JorvHistogram(const QString &title, const QColor &fill, const QBrush &modeBrush,
                             const QBrush &stateBrush)
    : QwtPlotHistogram(title)
    , m_normal(new QwtColumnSymbol(QwtColumnSymbol::NoStyle))
    , m_mode(new QwtColumnSymbol(QwtColumnSymbol::NoStyle))
    , m_state(new QwtColumnSymbol(QwtColumnSymbol::NoStyle))
{
    setStyle(QwtPlotHistogram::Columns);
    colour(fill, modeBrush, stateBrush);
}

JorvHistogram::~JorvHistogram()
{
    delete m_normal;
    delete m_mode;
    delete m_state;
}

void JorvHistogram::colour(const QColor &fill, const QBrush &modeBrush, const QBrush &stateBrush)
{
    QPalette palette(fill);
    makeRaisedBox(m_normal, palette);
    // A default brush leaves its symbol untouched; while that symbol is still at NoStyle,
    // symbolFor falls through to the next choice.
    if (modeBrush != QBrush()) {
        palette.setBrush(QPalette::All, QPalette::Window, modeBrush);
        makeRaisedBox(m_mode, palette);
    }
    if (stateBrush != QBrush()) {
        palette.setBrush(QPalette::All, QPalette::Window, stateBrush);
        makeRaisedBox(m_state, palette);
    }
    itemChanged();
}

void JorvHistogram::setFlags(const Flags *modeFlags, const Flags *stateFlags)
{
    m_modeFlags = modeFlags;
    m_stateFlags = stateFlags;
}

// A bar from 3.5 to 4.5 gives the guess 3, accepted only if sample 3 has the same interval.
// Otherwise the first match wins, and -1 leads to the normal symbol.
int JorvHistogram::positionOf(const QwtIntervalSample &sample) const
{
    // Bars stand on the zone numbers, so the position is known; a search confirms it.
    const int guess = qRound(sample.interval.minValue() - 0.5);
    const int size = int(dataSize());
    if (guess >= 0 && guess < size && QwtPlotHistogram::sample(guess).interval == sample.interval)
        return guess;
    for (int i = 0; i < size; ++i) {
        if (QwtPlotHistogram::sample(i).interval == sample.interval)
            return i;
    }
    return -1;
}

const QwtColumnSymbol *JorvHistogram::symbolFor(int position) const
{
    if (flagAt(m_stateFlags, position) && m_state->style() != QwtColumnSymbol::NoStyle)
        return m_state;
    if (flagAt(m_modeFlags, position) && m_mode->style() != QwtColumnSymbol::NoStyle)
        return m_mode;
    return m_normal;
}

void JorvHistogram::drawColumn(QPainter *painter, const QwtColumnRect &rect,
                               const QwtIntervalSample &sample) const
{
    symbolFor(positionOf(sample))->draw(painter, rect);
}
