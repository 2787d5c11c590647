/*
 * Builds the form under test on guitest::BoundForm and wraps the shared guitest helpers, filling
 * in the plug-in name, instance prefix, window size and screenshot prefix that these tests have in
 * common.
 */
#include "tasowheelfixture.h"

#include <jorvguitest/screenshot.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QTableWidget>

namespace twtest {

TasoWheelForm::TasoWheelForm(const guitest::tasowheel::Shape &shape)
    : guitest::BoundForm(QStringLiteral("jorv3tasowheelgui"), prefix(), guitest::tasowheel::tags(shape))
{
    // Runs after the base is built, because cd() comes from it. The other constructor installs no
    // corrections.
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
    // A cell without a widget, or with another kind, gives null: the caller gets it after the
    // warning.
    auto *box = qobject_cast<QCheckBox *>(find<QTableWidget>(table)->cellWidget(row, 0));
    if (!box)
        qWarning("no check box in row %d of %s", row, table);
    return box;
}

void verifyOneWrite(TasoWheelForm &tw, const char *suffix, int index, const QVariant &value)
{
    guitest::verifyOneWrite(tw.cd(), prefix() + QLatin1String(suffix), index, value);
}

void saveScreenshot(QWidget *widget, const QString &page)
{
    // A failing QVERIFY leaves only this helper; the calling test is marked failed but runs on.
    QVERIFY(guitest::saveScreenshot(widget, QStringLiteral("tasowheelgui-") + page));
}

QStringList columnTexts(QTableWidget *table)
{
    return guitest::columnTexts(table);
}

QStringList numbered(const QString &header, int n)
{
    QStringList texts;
    for (int i = 1; i <= n; ++i)
        texts.append(header + QString::number(i));
    return texts;
}

} // namespace twtest
