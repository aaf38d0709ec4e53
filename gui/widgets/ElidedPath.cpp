#include "widgets/GuiHelpers.h"

#include <QDir>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

QString ElidedPath(const QString& path, const QFont& font, int maxWidth, bool trimTail)
{
    const QFontMetrics fm(font);
    auto fits = [&](const QString& text) { return fm.horizontalAdvance(text) <= maxWidth; };

    // Leading folders give way first, replaced by an ellipsis ("/…/b/c.jpg":
    // a "../" there would read as the parent folder); then the root, the
    // marker, and last (when asked) the tail of the file name.
    QString result = path;
    QString prefix, rest;
    if (path.startsWith(QLatin1Char('/'))) {
        prefix = QStringLiteral("/");
        rest = path.mid(1);
    } else {
        rest = path;
    }
    const QString ellipsis(QChar(0x2026));
    QString marker = ellipsis + QLatin1Char('/');
    int k = int(rest.count(QLatin1Char('/'))) + 1;
    while (!fits(result)) {
        if (k > 1) {
            rest = rest.mid(rest.indexOf(QLatin1Char('/')) + 1);
            --k;
            result = prefix + marker + rest;
        } else if (k == 1 && !prefix.isEmpty()) {
            prefix.clear();
            result = marker + rest;
        } else if (k == 1) {
            marker.clear();
            k = 0;
            result = rest;
        } else {
            break;
        }
    }
    if (trimTail && !fits(result)) {
        QString remaining = result;
        while (!remaining.isEmpty()) {
            remaining.chop(1);
            result = remaining + ellipsis;
            if (fits(result))
                break;
        }
    }
    return result;
}

void SetPathLabel(QLabel* label, const QString& path, bool modified)
{
    if (!label)
        return;
    QString tip = path == QStringLiteral("n/a") ? path : QDir::toNativeSeparators(path);
    // The text must fit inside the frame, the margin and the indent a framed
    // label keeps, with room for the modified mark.
    const QFontMetrics fm(label->font());
    int indent = label->indent();
    if (indent < 0)
        indent = label->frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    int room = label->contentsRect().width() - 2 * label->margin() - indent;
    if (modified)
        room -= fm.horizontalAdvance(QStringLiteral(" *"));
    QString text = ElidedPath(tip, label->font(), room, false);
    // A file name too long on its own keeps its start and its suffix.
    if (fm.horizontalAdvance(text) > room)
        text = fm.elidedText(text, Qt::ElideMiddle, std::max(room, 0));
    if (modified) {
        tip += QStringLiteral(" *");
        text += QStringLiteral(" *");
    }
    label->setToolTip(tip);
    label->setText(text);
}
