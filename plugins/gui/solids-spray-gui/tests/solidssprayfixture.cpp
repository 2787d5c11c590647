#include "solidssprayfixture.h"

#include <jorvguitest/screenshot.h>
#include <jorvwidgets/jorvhistogramwidget.h>

#include <QtWidgets/QTableWidget>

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
    QVERIFY(ss.cd().waitForWrites(1));
    ss.cd().settle();
    const QList<guitest::WriteRequest> writes = ss.cd().writes();
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().name, prefix() + QLatin1String(suffix));
    QCOMPARE(writes.first().index, index);
    QCOMPARE(writes.first().values.size(), 1);
    QCOMPARE(writes.first().values.at(0), value);
}

void dragBar(JorvHistogramWidget *plot, int bar, double from, double to)
{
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
    QVERIFY(guitest::saveScreenshot(widget, QStringLiteral("solids-spray-gui-") + page));
}

QStringList columnTexts(QTableWidget *table)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem *cell = table->item(r, 0);
        texts.append(cell ? cell->text() : QString());
    }
    return texts;
}

} // namespace sstest
