/*
 * Shows an image centred in a frame, shrunk to fit but never enlarged. In copy mode the frame
 * keeps its own Image; otherwise it borrows the caller's, which must outlive its use here. Either
 * way m_drawer points at the image to paint, and no drawer means an empty frame.
 */
#include "widgets/PreviewFrame.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

#include "core/image/Image.h"
#include "widgets/BresenhamDrawer.h"

PreviewFrame::PreviewFrame(QWidget* parent) : QFrame(parent) {}

PreviewFrame::~PreviewFrame() = default;

const Image* PreviewFrame::shownImage() const { return m_drawer ? m_drawer->srcImage : nullptr; }

void PreviewFrame::setCopyImage(bool copy)
{
    if (copy == m_copyImage)
        return;
    m_copyImage = copy;
    // An image set in the other mode is not taken over: the owner sets it
    // again.
    if (m_drawer) {
        // The drawer goes first because it points into m_image.
        m_drawer.reset();
        m_image.reset();
        update();
    }
}

void PreviewFrame::setImage(const Image* image)
{
    if (m_copyImage) {
        m_drawer.reset();
        if (image) {
            if (!m_image)
                m_image = std::make_unique<Image>();
            m_image->CopyFrom(*image);
            m_drawer = std::make_unique<BresenhamDrawer>(m_image.get());
        } else {
            m_image.reset();
        }
        update();
        return;
    }
    // The same pointer may hold new pixels, so a repaint is enough and the drawer is kept.
    if (m_drawer && m_drawer->srcImage == image) {
        update();
        return;
    }
    if (!image && !m_drawer)
        return;
    m_drawer.reset();
    if (image)
        m_drawer = std::make_unique<BresenhamDrawer>(image);
    update();
}

void PreviewFrame::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (!m_drawer || !m_drawer->srcImage)
        return;
    const Image& src = *m_drawer->srcImage;
    if (src.width <= 0 || src.height <= 0 || !src.HoldsPixels())
        return;
    const int line = lineWidth();
    const int w = width() - 2 * line;
    const int h = height() - 2 * line;
    // A 400 x 200 image in a 100 x 100 area gets min(1, 0.25, 0.5) = 0.25, so 100 x 50, drawn 25
    // pixels down.
    const double scale = std::min({1.0, double(w) / double(src.width), double(h) / double(src.height)});
    if (!(scale > 0.0))
        return;
    const int rw = int(double(src.width) * scale);
    const int rh = int(double(src.height) * scale);
    // Truncation can leave a very thin image with no pixels: 1 x 1000 at scale 0.1 has width 0.
    if (rw <= 0 || rh <= 0)
        return;
    QImage out(rw, rh, QImage::Format_RGB32);
    m_drawer->draw(out, QRectF(0, 0, double(src.width), double(src.height)), scale);
    QPainter p(this);
    p.drawImage(QPoint(line + (w - rw) / 2, line + (h - rh) / 2), out);
}

void PreviewFrame::mouseDoubleClickEvent(QMouseEvent*) { emit doubleClicked(); }
