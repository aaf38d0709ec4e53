#pragma once

#include "widgets/AbstractDrawer.h"
#include "widgets/Bool.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QVector>

class Image;
class QMouseEvent;
class SrcImageGraphicsItem;
class ZoomViewLabelGraphicsItem;

// The image view of every editor page: one engine image at one of twelve
// zoom steps, wheel/keyboard zoom, panning with the middle button or space +
// left button, pointer coordinates and values, viewer modes with a level
// adjustment, and any number of linked views that follow its zoom and scroll.
// The view never owns the images it shows; its drawer renders the exposed
// part at every paint.
class ZoomView : public QGraphicsView {
    Q_OBJECT
public:
    // A view that is to follow this one (copied by value into the list).
    struct DependentViewLink {
        ZoomView* view = nullptr;
        bool shareImages = false;
        bool scrollByValue = false;
        bool syncScrollAlways = false;
    };

    explicit ZoomView(QWidget* parent = nullptr);
    ~ZoomView() override;

    // Factor of a zoom step 0..11, -1 outside; index 8 is 100 %.
    static double ZoomFactor(int index);
    static int ZoomStepCount() { return 12; }

    // --- Operations that subclasses refine ---
    virtual void hitTest(const QPointF& scenePos);
    virtual void cursorShape(int& shape, QString& pixmapPath, int& hotX, int& hotY);
    virtual void applyZoom();
    virtual void updateCaption();
    virtual bool isBrowsing();
    virtual bool isWorkingWithSelection();
    virtual QSize selectionSize();
    virtual bool isModeImagePending();
    virtual void syncWith(ZoomView* other, const DependentViewLink& link);
    virtual QPointF centredScrollPosition(ZoomView* view);
    virtual void viewportMousePress(QMouseEvent* event, bool& handled);
    virtual void setSrcImage(const Image* src, const Image* mask = nullptr, const QRect& maskRect = QRect());
    virtual bool isIdle();
    virtual QRect selectionRect() const;
    virtual QColor selectionColor() const;

    void setViewerMode(AbstractDrawer::Mode mode);
    void setLevelAdjustment(int level);
    void setSrcFreqImage(const Image* image);
    void setPanningEnabled(bool on);
    void setPanning(bool on);
    void scrollToImagePoint(const QPoint& topLeft);
    QRectF visibleArea(int margin) const;
    void takeZoomFrom(ZoomView* other);
    void postSyncDependentViews();
    void syncDependentViews();
    void syncScrollPositionWith(ZoomView* other, bool byValue);
    void updateScrollBars();
    void updateMouseCoords(const QPointF& scenePos);
    void refreshMouseCoords();
    void updateCursor(bool doHitTest, const QPointF& scenePos);
    void checkVisibleArea();
    // Recomputes the drawer's level parameters; true when they changed.
    bool updateLevels();

    double zoomFactor() const { return ZoomFactor(m_zoomIndex); }
    int zoomIndex() const { return m_zoomIndex; }
    AbstractDrawer::Mode viewerMode() const { return m_viewerMode; }
    int levelAdjustment() const { return m_levelAdjustment; }
    AbstractDrawer* drawer() const { return m_drawer; }
    const Image* srcImage() const;
    QVector<DependentViewLink>& dependentViews() { return m_dependentViews; }
    SrcImageGraphicsItem* imageItem() const { return m_imageItem; }
    ZoomViewLabelGraphicsItem* captionItem() const { return m_captionItem; }
    bool isPanning() const { return m_panning; }
    bool isSpaceHeld() const { return m_spaceHeld; }
    bool isPanningEnabled() const { return m_panningEnabled; }
    // Panning or a scroll-bar slider held: the user is still moving the view.
    bool isBusy() const { return m_panning || m_scrollBarPressCount > 0; }
    int wheelRemainder() const { return m_wheelRemainder; }
    int mouseInsideCount() const { return m_mouseInsideCount; }
    int lastHitCode() const { return m_lastHit; }
    QPointF pointerScenePos() const;
    // Repaints the image after a change of the drawer's inputs.
    void repaintImage();

    // Set by the owner of a multi-view layout: both scroll bars always off.
    bool scrollBarsHidden = false;

public slots:
    void zoomIn();
    void zoomOut();
    void changeZoom(int index);
    void zoomFit(bool allowZoomIn);
    void zoomFit();

signals:
    void zoomIndexChanged(int index);
    void mouseCoordsChanged(Bool workingWithSelection, QPoint pixel, QSize selectionSize, float value0, float value1,
                            float value2, float fourth, QSize imageSize, int format);
    void visibleAreaChanged(Bool busy);
    void painted(QWidget* view);
    void mousePressed(QWidget* view, QMouseEvent* event, bool& handled);
    void srcImageChanged(const Image* src);
    void selectionChanged(Bool inProgress);

protected slots:
    virtual void onVisibleAreaChanged(Bool busy);

private slots:
    void onScrollBarPressed();
    void onScrollBarReleased();
    void onStylistStyleChanged();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

    // The steps that follow a zoom index change (also after a new image).
    void applyZoomSteps();
    // The common size of `view` among this view's links of about its size.
    QSize commonLinkedSize(ZoomView* view) const;
    void updateBackground();
    // Takes the image item (and the caption riding on it) out of the scene.
    void removeImageItem();
    static int SyncEventType();

    int m_mouseInsideCount = 0;
    bool m_spaceHeld = false;
    bool m_panning = false;
    QPointF m_lastMouseScenePos = QPointF(0, 0);
    QPoint m_panLastPos = QPoint(0, 0);
    bool m_panByMiddleButton = false;
    bool m_fitPending = false;
    bool m_fitAllowZoomIn = false;
    int m_zoomApplyDepth = 0;
    bool m_lastAreaBusy = false;
    QRectF m_lastVisibleArea;
    int m_scrollBarPressCount = 0;
    bool m_syncing = false;
    AbstractDrawer::Mode m_viewerMode = AbstractDrawer::ModeNormal;
    ZoomViewLabelGraphicsItem* m_captionItem = nullptr;
    bool m_wheelZooming = false;
    int m_levelAdjustment = 50;
    bool m_inResize = false;
    int m_wheelRemainder = 0;
    int m_lastHit = 0;
    int m_zoomIndex = 8;
    QGraphicsScene m_scene;
    AbstractDrawer* m_drawer = nullptr;
    SrcImageGraphicsItem* m_imageItem = nullptr;
    bool m_destroying = false;
    QVector<DependentViewLink> m_dependentViews;
    bool m_panningEnabled = true;
};
