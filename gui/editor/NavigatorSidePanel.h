#pragma once

#include "widgets/Bool.h"

#include <QMetaObject>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QWidget>

class Image;
class QFrame;
class QGridLayout;
class ZoomView;
class ZoomViewNavigator;

// The small floating panel over the top or bottom left corner of the current
// page's viewing area with a thumbnail of the image and its visible area.
// The user folds it, resizes it by its right and top or bottom edges (the
// image's aspect kept) and moves it between the two corners.
class NavigatorSidePanel : public QWidget {
    Q_OBJECT
public:
    explicit NavigatorSidePanel(QWidget* parent = nullptr);
    ~NavigatorSidePanel() override;

    void attachToZoomView(ZoomView* view);
    void setUnfolded(bool value);
    void resizeAndPosition(QSize size);
    void resizeAndPosition();
    void updateSizeLimits(const Image* image);

    // The panel size whose image area has the given diagonal and aspect,
    // kept within the limits; never negative.
    static QSize SizeForDiagonal(int minW, int minH, int extraW, int extraH, int maxW, int maxH, double aspect,
                                 double diagonal);

    bool unfolded = false;
    QSize minimumPanelSize = QSize(-1, -1);
    QSize maximumPanelSize = QSize(-1, -1);
    ZoomView* zoomView = nullptr;
    int hitFlags = 0;
    bool dragging = false;
    QPoint dragStartPos = QPoint(0, 0);
    QSize dragStartSize = QSize(-1, -1);
    double aspectRatio = 0;
    QPixmap foldPixmap;
    QPixmap moveUpPixmap;
    QPixmap moveDownPixmap;

    // The form's widgets.
    QGridLayout* topLayout = nullptr;
    QFrame* navigatorFrame = nullptr;
    QGridLayout* navigatorFrameLayout = nullptr;
    ZoomViewNavigator* zoomViewNavigator = nullptr;

signals:
    void unfoldStateChanged();
    void positionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onUnfoldButtonClicked();
    void onZoomViewSrcImageChanged(const Image* image);
    void onZoomViewVisibleAreaChanged(Bool busy);
    void onParentWidgetResized();

private:
    void setupUi();
    void hitTestPanel(const QPoint& pos);
    void updatePanelCursor();
    void paintIcons(QWidget* target);
    bool viewShowsImage() const;
    int position() const;
    void extras(int& extraW, int& extraH) const;

    QMetaObject::Connection frameResized;
    QMetaObject::Connection viewImageChanged;
    QMetaObject::Connection viewAreaChanged;
};
