#pragma once

#include <QSortFilterProxyModel>

// Sorts the browser's rows: volumes and folders first in listing order,
// files by the chosen column. Sorts again each time the metadata reader has
// drained its queue, so rows move once their sizes and formats are known.
class ImageDirSortProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ImageDirSortProxyModel(QObject* parent = nullptr);

public slots:
    void onMetadataReaderQueueIsEmpty();

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
