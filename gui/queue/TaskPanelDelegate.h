#pragma once
// Paints a task of the task panel as a thumbnail with a caption, its status
// icons along the thumbnail's bottom edge and, under the mouse, an edit
// icon; the edited task sits on an accent-coloured plate. Painting never
// waits: a thumbnail being written is drawn as an empty frame.

#include <QFont>
#include <QFontMetrics>
#include <memory>

#include "core/image/Image.h"
#include "queue/QueueTaskDelegate.h"

class GrowingMemoryStack;
class QAbstractItemView;

class TaskPanelDelegate : public QueueTaskDelegate {
    Q_OBJECT
public:
    struct ThumbPaintParams : ProgressIconsPaintParams {
        explicit ThumbPaintParams(bool copy)
            : copyImage(copy)
        {
        }
        QueueTask* task = nullptr;
        bool edited = false;
        QFont font;
        QFontMetrics metrics{QFont()};
        bool copyImage = false;
        Image thumb;
        int thumbX = 0;
        int thumbY = 0;
        int thumbWidth = 0;
        int thumbHeight = 0;
        QString caption;
        QPixmap editPixmap;
        QRect editRect;
    };

    explicit TaskPanelDelegate(QObject* parent = nullptr);
    ~TaskPanelDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void itemSize(const QStyleOptionViewItem& option, int& width, int& height) const;
    void layoutThumb(const QRect& itemRect, const QAbstractItemView* view, const QModelIndex& index,
                     ThumbPaintParams& params) const;
    QRect editAreaRect(const QRect& itemRect, const QAbstractItemView* view, const QModelIndex& index) const;
    // The tip for a viewport position (empty when none).
    QString toolTipAt(const QRect& itemRect, const QAbstractItemView* view, const QModelIndex& index,
                      const QPoint& pos) const;
    bool showToolTip(const QRect& itemRect, QAbstractItemView* view, const QModelIndex& index, const QPoint& pos);

    void setEditMode(bool on) { editModeFlag = on; }
    bool editMode() const { return editModeFlag; }
    int defaultThumbWidth() const { return thumbW; }
    int defaultThumbHeight() const { return thumbH; }

private:
    int thumbW = 0;
    int thumbH = 0;
    bool editModeFlag = true;
    std::unique_ptr<GrowingMemoryStack> scratch;
};
