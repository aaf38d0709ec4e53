/*
 * Paints four text rows in two columns, with clipping and three uniformity values on the left, the
 * fine-tuning score on the right and a sunken line between them. Nothing is cached: paintEvent()
 * derives texts and positions from the profile, font and width each time. Assigning the public
 * profile pointer does not repaint the box, so the owner has to call update() and keep the profile
 * alive while it is set.
 */
#include "widgets/ProfileInfoBox.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QRegion>

#include <algorithm>
#include <cmath>

#include "core/image/ColourSpace.h"
#include "noise/measure/ProfileMeasures.h"
#include "noise/profile/NoiseProfile.h"
#include "widgets/VerticalLine.h"

namespace {

QString Percent(float fraction)
{
    // Halves away from zero, as every displayed percentage.
    return QString::number(std::lround(100.0 * double(fraction))) + QLatin1Char('%');
}

} // namespace

ProfileInfoBox::ProfileInfoBox(QWidget* parent) : QWidget(parent) {}

// Four text rows and the three gaps of 4 pixels that paintEvent() puts between them.
int ProfileInfoBox::preferredHeight() const { return 4 * QFontMetrics(font()).height() + 12; }

bool ProfileInfoBox::IsClipped(const NoiseProfile& p)
{
    return p.areaClipped[0] != 0 || p.areaClipped[1] != 0 || p.areaClipped[2] != 0;
}

QString ProfileInfoBox::ClippingText(const NoiseProfile& p)
{
    if (!IsClipped(p))
        return QStringLiteral("not detected");
    static const char* const Letters[3] = {"R, ", "G, ", "B, "};
    QString list;
    int count = 0;
    for (int c = 0; c < 3; ++c)
        if (p.areaClipped[c] != 0) {
            list += QLatin1String(Letters[c]);
            ++count;
        }
    // Removes the last separator, so "R, B, " becomes "R, B". The early return above ensures that
    // the list has at least one entry.
    list.chop(2);
    QString text = QStringLiteral("in ") + list + QStringLiteral(" channel");
    if (count > 1)
        text += QLatin1Char('s');
    return text + QLatin1Char('!');
}

void ProfileInfoBox::paintEvent(QPaintEvent*)
{
    if (!profile)
        return;
    const NoiseProfile& prof = *profile;
    QPainter p(this);
    p.setFont(font());
    const QColor textColor = palette().color(QPalette::WindowText);
    p.setPen(textColor);
    const QFontMetrics fm(font());

    const QString clipping = ClippingText(prof);
    // An invalid colour space falls back to entry 0, which keeps the table lookups below in range.
    const int space = IsValidColourSpace(prof.colourSpace) ? prof.colourSpace : 0;
    QString names[3];
    int nameWidth = 0;
    for (int c = 0; c < 3; ++c) {
        names[c] = QString::fromLatin1(ColourSpaceInfos[space].channels[c].channelAbbrev);
        nameWidth = std::max(nameWidth, fm.horizontalAdvance(names[c]));
    }

    const QString uniformityTitle = tr("Uniformity:");
    const QString fineTuningTitle = tr("Fine-Tuning:");
    const int L = fm.horizontalAdvance(uniformityTitle + QLatin1Char(' '));
    const int V = fm.horizontalAdvance(QStringLiteral("100%")) + nameWidth;
    const int K = fm.horizontalAdvance(clipping);
    const int C = L + std::max(V, K);
    const int F = fm.horizontalAdvance(fineTuningTitle + QStringLiteral(" 100%"));
    const int W = width() - 1;
    // Shares the width, less 13 pixels for the separator, in the ratio of the columns' natural
    // widths. With C = 200, F = 100 and a box 314 wide, G is 200 and R is 100; at 164 they shrink
    // to 100 and 50, and valueX shrinks in step.
    const int G = C + F > 0 ? C * (W - 13) / (C + F) : 0;
    const int R = W - G - 13;
    const int valueX = C > 0 ? G * fm.horizontalAdvance(uniformityTitle) / C : 0;
    const int step = fm.height() + 4;
    const int y1 = fm.ascent();
    const int ys[3] = {y1 + step, y1 + 2 * step, y1 + 3 * step};

    p.drawText(0, y1, tr("Clipping:"));
    if (IsClipped(prof))
        p.setPen(Qt::red);
    p.drawText(valueX, y1, clipping);
    p.setPen(textColor);

    p.drawText(0, ys[0], uniformityTitle);
    for (int c = 0; c < 3; ++c) {
        p.drawText(valueX, ys[c], names[c]);
        const QString n = Percent(ProfileUniformity(prof.bandStats[3 + c], ColourSpaceChannelFlags[space][c]));
        p.drawText(G - fm.horizontalAdvance(n), ys[c], n);
    }

    // The separator is a sunken vertical line from its second row down.
    VerticalLine line;
    line.setFrameShape(QFrame::VLine);
    line.setFrameShadow(QFrame::Sunken);
    // One row taller than the box, so that height() rows remain after the top one is skipped.
    line.resize(2, height() + 1);
    QPixmap separator(2, std::max(1, height()));
    separator.fill(Qt::transparent);
    line.render(&separator, QPoint(0, 0), QRegion(0, 1, 2, height()));
    p.drawPixmap(G + 6, 0, separator);

    p.drawText(width() - R, y1, fineTuningTitle);
    const QString score = Percent(prof.equalizer.FineTuningScore());
    p.drawText(width() - fm.horizontalAdvance(score), y1, score);
}
