#pragma once

#include <QPoint>

// A point ordered in reading order: by row, then by column.
struct QPointOrdered : QPoint {
    QPointOrdered(const QPoint& p)
        : QPoint(p)
    {
    }
    bool operator<(const QPointOrdered& other) const
    {
        return y() < other.y() || (y() == other.y() && x() < other.x());
    }
};
