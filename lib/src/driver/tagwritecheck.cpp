#include "tagwritecheck_p.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/elementconversions.h>

#include <jorvcore/base/logtext.h>

#include <QtCore/QVector>
#include <QtCore/QtNumeric>

#include <algorithm>

namespace jvl {
namespace Internal {

namespace {

// A written value that is a number but not a finite one: NaN or an infinity, held as a
// number or, unless the tag holds texts, written as a text that converts to one.
bool NonFinite(const QVariant &value, bool textCounts)
{
    switch (value.userType()) {
    case QMetaType::Double:
        return !qIsFinite(value.toDouble());
    case QMetaType::Float:
        return !qIsFinite(value.toFloat());
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const double number = textCounts ? value.toDouble(&ok) : 0.0;
        return ok && !qIsFinite(number);
    }
    default:
        return false;
    }
}

// A number beyond the range of a tag's integer type (1e300 to an int): no handler could take
// it, and the tag would show it to every follower. Texts are the handlers' to read.
bool BeyondInteger(QMetaType::Type type, const QVariant &value)
{
    if (value.userType() != QMetaType::Double && value.userType() != QMetaType::Float)
        return false;
    int i = 0;
    quint32 u = 0;
    switch (type) {
    case QMetaType::Int:
        return !elements::ToInt(value, &i);
    case QMetaType::UInt:
        return !elements::ToUInt(value, &u);
    default:
        return false;
    }
}

// The most values the tag takes: its shape, or what it holds when that is more.
qint64 WriteBound(BridgePublication &tag)
{
    const UserDataProperty p = tag.getDataProperty();
    const qint64 declared = qint64(qMax(p.columns, 1)) * qMax(p.rows, 1);
    return qMax<qint64>(tag.getCount(), declared);
}

void Warn(const TagWriteRules &rules, const QString &text)
{
    qCWarning(rules.category).noquote() << rules.logPrefix.constData() << LogSafeText(text);
}

// The values in force at the written positions are published again, so the writer sees the
// write undone.
bool Undo(BridgePublication &tag, const JorvVArray &values, int index)
{
    JorvVArray current;
    if (index >= 0 && tag.RequestData(current, index, values.size()) > 0)
        tag.Update(current, index, ChangedUpdater(&tag, QVariant()));
    return false;
}

// The write is undone on the tag; `occurrence` > 0 counts a refusal that repeats, of which
// only the 1st, 10th, 100th... are written, from the 2nd on with the count.
bool Refuse(const TagWriteRules &rules, BridgePublication &tag, const JorvVArray &values, int index,
            const QString &why, quint64 occurrence = 0)
{
    if (occurrence == 0 || LogThisRepeat(occurrence)) {
        QString line = QStringLiteral("refused a write of %1 value(s) to '%2' [%3]: %4")
                           .arg(values.size()).arg(tag.getName()).arg(index).arg(why);
        if (occurrence > 1)
            line += QStringLiteral(" (%1 so far)").arg(occurrence);
        Warn(rules, line);
    }
    return Undo(tag, values, index);
}

} // namespace

bool CheckTagWrite(const TagWriteRules &rules, BridgePublication &tag, JorvVArray &values, int index)
{
    const bool numbers = !rules.spec || rules.spec->type != QMetaType::QString;
    if (std::any_of(values.begin(), values.end(), [numbers](const QVariant &v) { return NonFinite(v, numbers); }))
        return Refuse(rules, tag, values, index, QStringLiteral("a non-finite value"), ++*rules.nonFiniteRefused);
    if (rules.boundByShape) {
        const qint64 bound = WriteBound(tag);
        // Refused whole, never cut: a malformed write (seven values to a table of six) must not
        // become a different, valid one.
        if (qint64(index) + values.size() > bound)
            return Refuse(rules, tag, values, index, QStringLiteral("it ends beyond the tag's %1 value(s)").arg(bound));
        if (rules.spec && bound == 1) {
            const auto bad = std::find_if(values.begin(), values.end(), [&rules](const QVariant &v) {
                return BeyondInteger(rules.spec->type, v);
            });
            if (bad != values.end())
                return Refuse(rules, tag, values, index,
                              QStringLiteral("%1 is not a %2")
                                  .arg(bad->toString(), QLatin1String(QMetaType::typeName(rules.spec->type))));
        }
    }
    // An element that would go out cut, wrapped or not at all: the whole write stays out.
    if (rules.spec && rules.spec->wireFieldWhat) {
        QVector<int> noNumbers;
        for (int k = 0; k < values.size(); ++k) {
            if (rules.spec->wireFieldPassesNonNumbers && !elements::IsNumber(values.at(k))) {
                noNumbers.append(k);
                continue;
            }
            qint64 taken = 0;
            if (elements::ToField(values.at(k), rules.spec->wireField, &taken))
                continue;
            Warn(rules, elements::UnfitElementLine(tag.getName(), index + k, values.at(k), rules.spec->wireField,
                                                   QLatin1String(rules.spec->wireFieldWhat)));
            return Undo(tag, values, index);
        }
        for (int k : noNumbers)
            Warn(rules, elements::NoNumberLine(tag.getName(), index + k, values.at(k)));
    }
    if (rules.limits) {
        const QString limited = rules.limits->limit(values, index);
        if (!limited.isEmpty())
            Warn(rules, QStringLiteral("'%1': %2").arg(tag.getName(), limited));
    }
    return true;
}

} // namespace Internal
} // namespace jvl
