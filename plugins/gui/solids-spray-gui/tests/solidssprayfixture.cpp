/*
 * Builds the bound form for the tests, either with the driver's tags and its corrections of writes
 * or with a given tag set and no corrections. The helpers then work on that form: write checks put
 * the instance prefix before the suffix, and drags turn axis values into canvas positions for
 * mouse events.
 */
#include "solidssprayfixture.h"

#include <jorvguitest/screenshot.h>
#include <jorvwidgets/jorvhistogramwidget.h>


namespace sstest {

SolidsSprayForm::SolidsSprayForm(const guitest::solidsspray::Shape &shape)
    : guitest::BoundForm(QStringLiteral("jorv3solids-spray-gui"), prefix(), guitest::solidsspray::tags(shape))
{
    guitest::solidsspray::playDriverCorrections(cd(), shape);
}

SolidsSprayForm::SolidsSprayForm(const QString &instance, const QList<guitest::FakeTag> &tags)
    : guitest::BoundForm(QStringLiteral("jorv3solids-spray-gui"), instance, tags)
{
}

void SolidsSprayForm::showPage(const char *page)
{
    BoundForm::showPage("tabWidgetSolidsSpray", page, QSize(1326, 1004));
}

void verifyOneWrite(SolidsSprayForm &ss, const char *suffix, int index, const QVariant &value)
{
    guitest::verifyOneWrite(ss.cd(), prefix() + QLatin1String(suffix), index, value);
}

void dragBar(JorvHistogramWidget *plot, int bar, double from, double to)
{
    // Brings the axis scales up to date first, since the positions below are computed from them.
    // Dragging bar 3 from 10 to 12 presses at (3, 10) and releases at (3, 12).
    plot->replot();
    QWidget *canvas = plot->canvas();
    auto at = [plot](double zone, double value) {
        return QPointF(plot->transform(QwtPlot::xBottom, zone), plot->transform(QwtPlot::yLeft, value));
    };
    guitest::sendMouse(canvas, QEvent::MouseButtonPress, at(bar, from), Qt::LeftButton, Qt::LeftButton);
    // the first move takes hold of the bar at its top
    guitest::sendMouse(canvas, QEvent::MouseMove, at(bar, from), Qt::NoButton, Qt::LeftButton);
    guitest::sendMouse(canvas, QEvent::MouseMove, at(bar, to), Qt::NoButton, Qt::LeftButton);
    guitest::sendMouse(canvas, QEvent::MouseButtonRelease, at(bar, to), Qt::LeftButton, Qt::NoButton);
}

void saveScreenshot(QWidget *widget, const QString &page)
{
    // A failed QVERIFY returns from this helper only; the calling test runs on, though it is
    // marked as failed.
    QVERIFY(guitest::saveScreenshot(widget, QStringLiteral("solids-spray-gui-") + page));
}

} // namespace sstest
