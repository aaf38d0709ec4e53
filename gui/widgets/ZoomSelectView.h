#pragma once

#include "widgets/ZoomView.h"

#include <QColor>
#include <QList>

// A zoomable view on which the user draws one rectangular selection with the
// left button, moves it by its inside and resizes it by its edges and
// corners. Selections snap to whole source pixels and stay inside the image;
// the last size limit is the largest selection the user may draw.
class ZoomSelectView : public ZoomView {
    Q_OBJECT
public:
    struct SizeLimit {
        int width = 0;
        int height = 0;
        int penStyle = Qt::SolidLine;
        int penWidth = 1;
        QColor penColor;
        bool drawFrame = false;
        QColor frameColor;
    };

    // Hit codes of hitTest (stored as the last hit).
    enum Hit {
        HitOutside = -1,
        HitImage = 1,
        HitInside = 2,
        HitLeft = 3,
        HitRight = 4,
        HitTop = 5,
        HitBottom = 6,
        HitTopLeft = 7,
        HitTopRight = 8,
        HitBottomLeft = 9,
        HitBottomRight = 10,
    };

    explicit ZoomSelectView(QWidget* parent = nullptr);

    virtual int minAllowedSelectionWidth() const;
    virtual int minAllowedSelectionHeight() const;
    virtual void addSizeLimit(const ZoomSelectView::SizeLimit& limit);
    virtual void clearSizeLimits();

    void hitTest(const QPointF& scenePos) override;
    void cursorShape(int& shape, QString& pixmapPath, int& hotX, int& hotY) override;
    void applyZoom() override;
    void updateCaption() override;
    bool isBrowsing() override;
    bool isWorkingWithSelection() override;
    QSize selectionSize() override;
    void syncWith(ZoomView* other, const DependentViewLink& link) override;
    QPointF centredScrollPosition(ZoomView* view) override;
    void viewportMousePress(QMouseEvent* event, bool& handled) override;
    void setSrcImage(const Image* src, const Image* mask = nullptr, const QRect& maskRect = QRect()) override;
    bool isIdle() override;
    QRect selectionRect() const override;
    QColor selectionColor() const override;

    void setSelection(const QRect& rect, bool automatic);
    void setSelectionEnabled(bool on);
    bool isSelectionCenterVisible() const;

    bool hasSelection() const { return m_hasSelection; }
    bool isAutoSelection() const { return m_autoSelection; }
    bool isSelectionEnabled() const { return m_selectionEnabled; }
    bool isDragging() const { return m_dragging; }
    bool isCreating() const { return m_creating; }
    bool dragHasChanged() const { return m_dragChanged; }
    bool isOperationInProgress() const { return m_operationInProgress; }
    const QList<SizeLimit>& sizeLimits() const { return m_sizeLimits; }

signals:
    void selectionRightClicked();

public slots:
    virtual void onSelectionChanged(Bool inProgress);

protected:
    bool event(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

    // The selection's centre as a floating point.
    QPointF selectionCentre() const;
    void dragSelection(const QPoint& p);

    bool m_dragging = false;
    bool m_dragChanged = false;
    bool m_creating = false;
    QPoint m_dragAnchor = QPoint(0, 0);
    bool m_rightPressed = false;
    bool m_operationInProgress = false;
    bool m_selectionEnabled = true;
    QList<SizeLimit> m_sizeLimits;
    QRect m_selection = QRect(0, 0, -1, -1);
    bool m_hasSelection = false;
    bool m_autoSelection = false;
};
