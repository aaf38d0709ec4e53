#include "queue/GetFileListProgressDialog.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "widgets/GuiHelpers.h"

namespace {

// Ten times the cosine and sine of i x 45 degrees, rounded: the ring of
// eight dots, clockwise on screen from the right.
const int DotOffsets[8][2] = {{10, 0}, {7, 7}, {0, 10}, {-7, 7}, {-10, 0}, {-7, -7}, {0, -10}, {7, -7}};

} // namespace

GetFileListProgressDialog::GetFileListProgressDialog(QWidget* parent) : QDialog(EffectiveDialogParent(parent))
{
    setupUi(this);
    setWindowFlags(windowFlags() | Qt::SplashScreen);
}

void GetFileListProgressDialog::updateLabel()
{
    imagesFoundLabel->setText(tr("Images found: ") + QString::number(imagesFound));
}

void GetFileListProgressDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    updateLabel();
    QTimer::singleShot(100, this, &GetFileListProgressDialog::repaintTimeout);
}

void GetFileListProgressDialog::repaintTimeout()
{
    animationPhase = (animationPhase + 1) % 8;
    updateLabel();
    // The scan runs on this thread and lets events through only now and
    // then, so the strip is drawn at once.
    repaint();
    QTimer::singleShot(100, this, &GetFileListProgressDialog::repaintTimeout);
}

void GetFileListProgressDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int h = height();
    const int cx = (h - 20) / 2 + 10;
    const int cy = h / 2;
    for (int i = 0; i < 8; ++i) {
        const int k = 7 - ((i - animationPhase + 8) % 8);
        const int g = 48 * qMin(k, 4);
        painter.setBrush(QColor(g, g, g));
        painter.setPen(QColor(g + 16, g + 16, g + 16));
        painter.drawEllipse(cx + DotOffsets[i][0] - 2, cy + DotOffsets[i][1] - 2, 4, 4);
    }
}
