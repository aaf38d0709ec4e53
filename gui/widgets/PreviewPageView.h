#pragma once

#include "widgets/ZoomSelectView.h"

#include <QPen>

class HintGraphicsItem;
class QGraphicsRectItem;

// The preview page's view. It keeps the preview rectangle (the user's
// selection, or by default the visible area bounded in size), asks for a
// preview of it with previewRectChanged(), shows the arriving preview over
// the source, outlines the rectangle when it does not cover the visible area
// and captions it "Filtered"/"Original" with the preview progress.
class PreviewPageView : public ZoomSelectView {
    Q_OBJECT
public:
    // Largest default preview rectangle, in pixels.
    static constexpr long long MaxPreviewPixels = 20971520;

    explicit PreviewPageView(QWidget* parent = nullptr);

    void setPreviewRect(const QRect& rect);
    bool resetPreviewRect(bool force);
    void updatePreviewRect();
    void setPreviewImage(const QRect& rect, const Image* image, const Image* freqImage);
    void setPreviewProgress(int percent);
    void enableAutoPreview();
    void disableAutoPreview();
    void clearPreview();

    QRect previewRect() const { return m_previewRect; }
    int previewProgress() const { return m_previewProgress; }
    bool isAutoPreview() const { return m_autoPreview; }
    bool isPreviewPending() const { return m_previewPending; }
    bool isHoverInPreview() const { return m_hoverInPreview; }
    QPen selectionPen() const { return m_selectionPen; }
    HintGraphicsItem* selectionItem() const { return m_selectionItem; }
    QGraphicsRectItem* previewOutline() const { return m_previewOutline; }
    ZoomViewLabelGraphicsItem* previewCaption() const { return m_previewCaption; }

    QColor selectionColor() const override;
    int minAllowedSelectionWidth() const override;
    int minAllowedSelectionHeight() const override;
    void addSizeLimit(const ZoomSelectView::SizeLimit& limit) override;
    void clearSizeLimits() override;
    void hitTest(const QPointF& scenePos) override;
    void cursorShape(int& shape, QString& pixmapPath, int& hotX, int& hotY) override;
    void setSrcImage(const Image* src, const Image* mask = nullptr, const QRect& maskRect = QRect()) override;
    void syncWith(ZoomView* other, const DependentViewLink& link) override;
    void updateCaption() override;
    void viewportMousePress(QMouseEvent* event, bool& handled) override;

signals:
    void previewRectChanged();

public slots:
    void onSelectionChanged(Bool inProgress) override;

protected slots:
    void onVisibleAreaChanged(Bool busy) override;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // Whole image pixels (inclusive) touched by a scene rectangle.
    QRect imageRectOf(const QRectF& area) const;
    void updatePreviewDecorations();
    // Shows or hides the preview over the source.
    void showPreview(bool on, bool refreshCoords);

    HintGraphicsItem* m_selectionItem = nullptr;
    QGraphicsRectItem* m_previewOutline = nullptr;
    QGraphicsRectItem* m_previewOutlineDashed = nullptr;
    QPen m_selectionPen;
    QRect m_previewRect = QRect(0, 0, -1, -1);
    int m_previewProgress = -1;
    bool m_hoverInPreview = false;
    ZoomViewLabelGraphicsItem* m_previewCaption = nullptr;
    bool m_autoPreview = true;
    bool m_previewPending = false;
    bool m_settingSrcImage = false;
};
