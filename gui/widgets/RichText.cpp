/*
 * Breaks lines greedily: words join the current line until the next would pass the wrap width.
 */
#include "widgets/RichText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStringList>

int RichTextWrapWidth()
{
    const QFontMetrics fm(QApplication::font());
    return fm.horizontalAdvance(QString(60, QLatin1Char('H')));
}

QString ToRichText(const QString& message)
{
    const QFontMetrics fm(QApplication::font());
    const int wrapWidth = fm.horizontalAdvance(QString(60, QLatin1Char('H')));
    QString result;
    const QStringList paragraphs = message.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (const QString& paragraph : paragraphs) {
        // The plain line is measured; its escaped twin is what the box shows.
        QString line;
        QString shown;
        bool lineEmpty = true;
        const QStringList words = paragraph.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        for (const QString& word : words) {
            // Empty words from leading spaces are replaced by the next word, so a line loses its
            // indentation, while double spaces inside a line survive.
            if (lineEmpty) {
                line = word;
                shown = word.toHtmlEscaped();
                lineEmpty = line.isEmpty();
                continue;
            }
            const QString candidate = line + QLatin1Char(' ') + word;
            if (fm.horizontalAdvance(candidate) > wrapWidth) {
                // Without earlier output no break is added, so "a\n\nb" gives "a<br><br>b" but a
                // leading empty paragraph vanishes.
                if (!result.isEmpty())
                    result += QLatin1String("<br>");
                result += shown;
                line = word;
                shown = word.toHtmlEscaped();
                lineEmpty = line.isEmpty();
            } else {
                line = candidate;
                shown += QLatin1Char(' ') + word.toHtmlEscaped();
            }
        }
        if (!result.isEmpty())
            result += QLatin1String("<br>");
        result += shown;
    }
    // Keeps the text box from wrapping the finished lines a second time.
    return QLatin1String("<nobr>") + result;
}
