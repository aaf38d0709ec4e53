#pragma once

#include <QString>

// Wraps a plain message into lines no wider than 60 letters "H" of the
// application's default font, so that a message box shows it as laid out
// here: paragraphs split at "\n", lines broken at single spaces (a word
// wider than a line stands alone), lines joined with "<br>", the whole
// marked "<nobr>". Each word is HTML-escaped after it is measured, so file
// names such as "R&D <draft>.jpg" show as typed and can never inject markup.
QString ToRichText(const QString& message);

// The wrap width in pixels.
int RichTextWrapWidth();
