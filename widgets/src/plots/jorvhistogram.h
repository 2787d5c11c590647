#ifndef JORVHISTOGRAM_H
#define JORVHISTOGRAM_H

#include <jorvwidgets/jorv3widgets_global.h>

#include <QtCore/QVarLengthArray>
#include <QtGui/QBrush>
#include <QtGui/QColor>

#include <qwt_plot_histogram.h>

class QwtColumnSymbol;

// One bar series of the zone histogram. A bar whose zone has its state flag set is drawn
// with the state symbol, else one whose mode flag is set with the mode symbol, else with
// the normal symbol; a flag symbol is used only when its brush was given.
class JORV3WIDGETS_EXPORT JorvHistogram : public QwtPlotHistogram
{
public:
    using Flags = QVarLengthArray<bool, 256>;

    JorvHistogram(const QString &title, const QColor &fill, const QBrush &modeBrush,
                  const QBrush &stateBrush);
    ~JorvHistogram() override;

    // Raised boxes of line width 2 in the colour; the flag symbols fill with their brush.
    void colour(const QColor &fill, const QBrush &modeBrush, const QBrush &stateBrush);
    // The widget's flag arrays; not owned, null until such flags arrive.
    void setFlags(const Flags *modeFlags, const Flags *stateFlags);
    void setModeFlags(const Flags *modeFlags) { m_modeFlags = modeFlags; }
    void setStateFlags(const Flags *stateFlags) { m_stateFlags = stateFlags; }

    // The symbol a bar at a position is drawn with.
    const QwtColumnSymbol *symbolFor(int position) const;

protected:
    void drawColumn(QPainter *painter, const QwtColumnRect &rect,
                    const QwtIntervalSample &sample) const override;

private:
    int positionOf(const QwtIntervalSample &sample) const;

    QwtColumnSymbol *m_normal;
    QwtColumnSymbol *m_mode;
    QwtColumnSymbol *m_state;
    const Flags *m_modeFlags = nullptr;
    const Flags *m_stateFlags = nullptr;
};

#endif // JORVHISTOGRAM_H
