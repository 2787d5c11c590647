#include "tasowheelfixture.h"

#include <jorvguitest/screenshot.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QTableWidget>

namespace twtest {

TasoWheelForm::TasoWheelForm(const guitest::tasowheel::Shape &shape)
    : guitest::BoundForm(QStringLiteral("jorv3tasowheelgui"), prefix(), guitest::tasowheel::tags(shape))
{
    guitest::tasowheel::playDriverCorrections(cd(), shape);
}

TasoWheelForm::TasoWheelForm(const QString &instance, const QList<guitest::FakeTag> &tags)
    : guitest::BoundForm(QStringLiteral("jorv3tasowheelgui"), instance, tags)
{
}

void TasoWheelForm::showPage(const char *page)
{
    BoundForm::showPage("tabWidgetTasoWheel", page, QSize(1206, 745));
}

QCheckBox *TasoWheelForm::cellBox(const char *table, int row)
{
    auto *box = qobject_cast<QCheckBox *>(find<QTableWidget>(table)->cellWidget(row, 0));
    if (!box)
        qWarning("no check box in row %d of %s", row, table);
    return box;
}

void verifyOneWrite(TasoWheelForm &tw, const char *suffix, int index, const QVariant &value)
{
    QVERIFY(tw.cd().waitForWrites(1));
    tw.cd().settle();
    const QList<guitest::WriteRequest> writes = tw.cd().writes();
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().name, prefix() + QLatin1String(suffix));
    QCOMPARE(writes.first().index, index);
    QCOMPARE(writes.first().values.size(), 1);
    QCOMPARE(writes.first().values.at(0), value);
}

void saveScreenshot(QWidget *widget, const QString &page)
{
    QVERIFY(guitest::saveScreenshot(widget, QStringLiteral("tasowheelgui-") + page));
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

QStringList numbered(const QString &header, int n)
{
    QStringList texts;
    for (int i = 1; i <= n; ++i)
        texts.append(header + QString::number(i));
    return texts;
}

} // namespace twtest
