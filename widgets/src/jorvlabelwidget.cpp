/*
 * Shows a tag element in a label in one of three ways, tried in a fixed order. A format string,
 * when set, is used alone; otherwise the integer value is looked up among the three conditions,
 * and only a value without a match goes on as plain text, which may name a picture. The format
 * path rebuilds the printf specification so that it fits the argument really passed. Condition
 * pictures and the named picture are heap objects owned by the label.
 */
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvwidgetmacros_p.h>

#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

JorvLabelWidget::JorvLabelWidget(const QString &text, QWidget *parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags)
    , JorvWidgetBase(this, backgroundRole())
{
    for (int i = 0; i < 3; ++i) {
        // Until they are configured, the values 1 to 3 show "Condition 1" to "Condition 3"; a
        // boolean true converts to 1 and so shows the first.
        m_conditions[i].text = QStringLiteral("Condition %1").arg(i + 1);
        m_conditions[i].value = i + 1;
    }
}

JorvLabelWidget::JorvLabelWidget(QWidget *parent, Qt::WindowFlags flags)
    : JorvLabelWidget(QString(), parent, flags)
{
}

JorvLabelWidget::~JorvLabelWidget()
{
    delete m_picture;
    for (Condition &condition : m_conditions)
        delete condition.pixmap;
}

JORV_DEFINE_WINDOW_SETTERS(JorvLabelWidget)
JORV_DEFINE_NAME_SETTER(JorvLabelWidget)

void JorvLabelWidget::setFormatString(QString text)
{
    m_formatString = text;
    update();
}

void JorvLabelWidget::setConditionText(int i, const QString &text)
{
    // The index is not range checked; callers pass 0 to 2. The label keeps what it shows until an
    // update matches this condition.
    m_conditions[i].text = text;
    update();
}

void JorvLabelWidget::setConditionPixmap(int i, const QPixmap &pixmap)
{
    if (!m_conditions[i].pixmap)
        m_conditions[i].pixmap = new QPixmap(pixmap);
    else
        *m_conditions[i].pixmap = pixmap;
    // Shows the picture at once, whatever the tag's value or the useJpg flag; the next update may
    // replace it.
    setPixmap(*m_conditions[i].pixmap);
    update();
}

void JorvLabelWidget::setConditionValue(int i, int value)
{
    m_conditions[i].value = value;
    update();
}

void JorvLabelWidget::setConditionUseJpg(int i, bool flag)
{
    m_conditions[i].useJpg = flag;
    update();
}

QPixmap JorvLabelWidget::conditionPixmapValue(int i) const
{
    return m_conditions[i].pixmap ? *m_conditions[i].pixmap : QPixmap();
}

namespace {

// The single printf conversion of a format string: the position of its "%" and of its
// conversion character, which decides how the value is passed (normally the format's
// last character). A format with no or several conversions, "*" widths, positional
// arguments or %n is not used: a tag's value must never decide how many arguments
// vsnprintf reads.
bool findSingleConversion(const QByteArray &format, int *start, int *end)
{
    int found = 0;
    for (int i = 0; i < format.size(); ++i) {
        if (format.at(i) != '%')
            continue;
        // "%%" prints a percent sign and takes no argument, so both characters are skipped. In
        // "%5.1f %%" only the "%5.1f" counts, with start 0 and end 4.
        if (i + 1 < format.size() && format.at(i + 1) == '%') {
            ++i;
            continue;
        }
        int j = i + 1;
        // Skips flags, width, precision and length modifiers. A space is a flag too, so "100%
        // done" is read as the conversion "% d"; a literal percent sign has to be doubled.
        while (j < format.size() && QByteArray("-+ #0123456789.hlLqjzt").contains(format.at(j)))
            ++j;
        if (j >= format.size())
            return false;
        const char conversion = format.at(j);
        if (conversion == '*' || conversion == '$' || conversion == 'n' || conversion == 'p')
            return false;
        // A second conversion would read an argument that is never passed, so "%d of %d" is
        // refused.
        if (++found > 1)
            return false;
        *start = i;
        *end = j;
        i = j;
    }
    return found == 1;
}

} // namespace

QString JorvLabelWidget::formatValue(const QString &format, const QVariant &value, bool *ok)
{
    *ok = false;
    QByteArray bytes = format.toLatin1();
    int start = 0;
    int end = 0;
    if (!findSingleConversion(bytes, &start, &end))
        return QString();
    const char conversion = QChar::toLower(uint(uchar(bytes.at(end))));
    // Flags, width and precision stay; the length modifier is the one of the value passed.
    QByteArray spec = bytes.mid(start + 1, end - start - 1);
    // A modifier left in place would no longer match the argument: "%ls", for instance, makes
    // asprintf read the char pointer as 16-bit text.
    spec.replace('h', "").replace('l', "").replace('L', "").replace('q', "")
        .replace('j', "").replace('z', "").replace('t', "");
    const QByteArray prefix = bytes.left(start + 1) + spec;
    const QByteArray suffix = bytes.mid(end + 1);

    if (conversion == 'e' || conversion == 'f' || conversion == 'g') {
        bool converted = false;
        const double number = value.toDouble(&converted);
        if (!converted)
            return QString();
        *ok = true;
        // Uses the original character, not the lowered one, so "%E" keeps its capital exponent.
        // "Level %5.1lf m" becomes "Level %5.1f m" here.
        return QString::asprintf((prefix + bytes.at(end) + suffix).constData(), number);
    }
    if (conversion == 's' || conversion == 'c') {
        const QByteArray text = value.toString().toLatin1();
        *ok = true;
        if (conversion == 'c')  // one character: the first of the value's text
            return QString::asprintf((prefix + 'c' + suffix).constData(), text.isEmpty() ? ' ' : int(uchar(text.at(0))));
        return QString::asprintf((prefix + 's' + suffix).constData(), text.constData());
    }
    bool converted = false;
    const qlonglong number = value.toLongLong(&converted);
    if (!converted)
        return QString();
    char integerConversion = bytes.at(end);
    // Any other letter is printed as a decimal integer, because the argument passed below is a
    // qlonglong.
    if (!QByteArray("diouxX").contains(integerConversion))
        integerConversion = 'd';
    *ok = true;
    // The "ll" matches the qlonglong argument: "%03d" becomes "%03lld" and prints 7 as "007".
    return QString::asprintf((prefix + "ll" + integerConversion + suffix).constData(), number);
}

bool JorvLabelWidget::showCondition(const QVariant &element)
{
    bool ok = false;
    const int value = element.toInt(&ok);
    if (!ok)
        return false;
    // The first match wins when two conditions hold the same value. A match counts as handled even
    // if its text is empty or its picture is not set, which leaves the label blank.
    for (const Condition &condition : m_conditions) {
        if (condition.value != value)
            continue;
        if (condition.useJpg)
            setPixmap(condition.pixmap ? *condition.pixmap : QPixmap());
        else if (condition.text.isEmpty())
            clear();  // setText would keep a shown picture: its text is already empty
        else
            setText(condition.text);
        return true;
    }
    return false;
}

// A tag's text may come from any peer: it names a picture only as a bare file name,
// looked up in the resources and then in the storage directory, never as a path.
QPixmap *JorvLabelWidget::loadNamedPicture(const QString &text) const
{
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..")
        || text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'))
        || text.contains(QLatin1Char(':')) || text.contains(QChar(0)))
        return nullptr;
    const QStringList candidates{QStringLiteral(":/") + text,
                                 jvl::JorvSettings::pathOfStorage() + QLatin1Char('/') + text};
    for (const QString &file : candidates) {
        if (!QFileInfo::exists(file))
            continue;
        auto *picture = new QPixmap(file);
        // A file that exists but cannot be decoded gives a null pixmap; the loop then tries the
        // next place. The caller owns the returned object.
        if (!picture->isNull())
            return picture;
        delete picture;
    }
    return nullptr;
}

void JorvLabelWidget::showPlainText(const QString &text)
{
    if (text == m_lastText)
        return;
    m_lastText = text;
    // The label keeps its own copy of a pixmap passed to setPixmap, so the old object can be
    // deleted before its successor is loaded.
    delete m_picture;
    m_picture = loadNamedPicture(text);
    if (m_picture)
        setPixmap(*m_picture);
    else
        setText(text);
}

void JorvLabelWidget::UserUpdate(const QString &, JorvVArray &varray, int index,
                                 int publisherStatus, QVariant)
{
    QVariant element;
    if (publisherStatus != -1 && coveredElement(varray, index, element)) {
        if (!m_formatString.isEmpty()) {
            bool ok = false;
            const QString text = formatValue(m_formatString, element, &ok);
            // A value that does not convert leaves the previous text standing; conditions and
            // plain text are not tried while a format string is set.
            if (ok)
                setText(text);
        } else if (!showCondition(element)) {
            showPlainText(jorvValueText(element));
        }
    }
    finishJorvUpdate(publisherStatus);
}

void JorvLabelWidget::keyPressEvent(QKeyEvent *event)
{
    JORV_HELP_KEY_OR(event, QLabel::keyPressEvent(event));
}
