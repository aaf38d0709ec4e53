#pragma once
// The base delegate of the task views: lays out and draws a task's small
// progress icons (profile, filtering, output save state) with their tool
// tips. Everything is laid out afresh from the task's state on every call.

#include <QItemDelegate>
#include <QPixmap>
#include <QRect>
#include <QString>

class QueueTask;

class QueueTaskDelegate : public QItemDelegate {
    Q_OBJECT
public:
    struct ProgressIconsPaintParams {
        QString profileIconPath;
        QString filterIconPath;
        QString saveIconPath;
        QString profileToolTip;
        QString filterToolTip;
        QString saveToolTip;
        QPixmap profilePixmap;
        QPixmap filterPixmap;
        QPixmap savePixmap;
        QRect profileRect;
        QRect filterRect;
        QRect saveRect;
    };

    explicit QueueTaskDelegate(QObject* parent = nullptr);

    // kind 0: profile icon; 1: filtering and save icons; 2: all three, with
    // no room for missing ones. y is the icons' top edge when topAligned,
    // else their bottom edge; right is the last usable column. Advances x.
    static void layoutProgressIcons(QueueTask* task, int kind, int& x, int right, int y, bool topAligned,
                                    ProgressIconsPaintParams& params);
    static void drawProgressIcons(QPainter* painter, const ProgressIconsPaintParams& params);
    static void drawIcon(QPainter* painter, const QPixmap& pixmap, const QRect& rect);
};
