/*
 * Paints a title with a two-tone line running from it to the right edge, and reserves the space
 * above the contents for both. The top margin depends on title and font, so it is recomputed
 * whenever either changes. The line colours are cached and fetched again when the stylist applies
 * a style.
 */
#include "widgets/FlatGroupBox.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include "widgets/ApplicationStylist.h"

FlatGroupBox::FlatGroupBox(QWidget* parent) : QWidget(parent) { init(); }

FlatGroupBox::FlatGroupBox(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) { init(); }

void FlatGroupBox::init()
{
    // Called directly so that the colours are set before the first paint, with or without a
    // stylist.
    onStylistStyleChanged();
    if (ApplicationStylist* stylist = ApplicationStylist::instance())
        connect(stylist, &ApplicationStylist::styleApplied, this, &FlatGroupBox::onStylistStyleChanged);
    updateMargins();
}

void FlatGroupBox::onStylistStyleChanged()
{
    ApplicationStylist::frameLineColors(palette(), m_darkLineColor, m_lightLineColor);
    update();
}

void FlatGroupBox::setTitle(const QString& title)
{
    m_title = title;
    updateMargins();
    updateGeometry();
    update();
}

void FlatGroupBox::updateMargins()
{
    const int top = m_title.isEmpty() ? 2 : QFontMetrics(font()).height();
    setContentsMargins(0, top, 0, 0);
}

bool FlatGroupBox::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::FontChange)
        updateMargins();
    return result;
}

void FlatGroupBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    int x0 = 0;
    int y = 0;
    if (!m_title.isEmpty()) {
        const QFontMetrics fm(font());
        p.setFont(font());
        if (!isEnabled() && style()->styleHint(QStyle::SH_EtchDisabledText, nullptr, this)) {
            p.setPen(palette().color(QPalette::Light));
            // The light copy lies one pixel down and right and is drawn first, so the title drawn
            // next covers it except for an etched edge.
            p.drawText(1, fm.ascent() + 1, m_title);
        }
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(0, fm.ascent(), m_title);
        // The line starts 2 pixels after the title at half its height, so a font height of 16 puts
        // it on rows 8 and 9. Without a title it takes rows 0 and 1, which the margin of 2 keeps
        // free.
        x0 = fm.horizontalAdvance(m_title) + 2;
        y = fm.height() / 2;
    }
    p.setPen(m_darkLineColor);
    p.drawLine(x0, y, width(), y);
    p.setPen(m_lightLineColor);
    p.drawLine(x0, y + 1, width(), y + 1);
}
