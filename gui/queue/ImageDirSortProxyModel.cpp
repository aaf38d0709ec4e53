/*
 * Orders the browser's rows by handing comparisons within one column to the node class, and sorts
 * again when the shared metadata reader reports an empty queue, since dynamic sorting is off.
 */
#include "queue/ImageDirSortProxyModel.h"

#include "queue/ImageDirModel.h"
#include "queue/ImageMetadataThread.h"

ImageDirSortProxyModel::ImageDirSortProxyModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    // The check marks and metadata of a row change all the time; only the
    // reader's drained queue re-sorts, not every answer.
    setDynamicSortFilter(false);
    // The reader has to exist before the proxy is built, or rows move on explicit sort calls
    // alone. The signal comes from the reader's thread, so the slot is queued.
    if (ImageDirModel::metadataThread != nullptr)
        connect(ImageDirModel::metadataThread, &ImageMetadataThread::queueIsEmpty, this,
                &ImageDirSortProxyModel::onMetadataReaderQueueIsEmpty, Qt::QueuedConnection);
}

bool ImageDirSortProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (left.column() != right.column())
        return QSortFilterProxyModel::lessThan(left, right);
    auto* model = qobject_cast<ImageDirModel*>(sourceModel());
    if (model == nullptr)
        return QSortFilterProxyModel::lessThan(left, right);
    return ImageDirModelNode::lessThan(model->nodeFromIndex(left), model->nodeFromIndex(right), left.column(),
                                       sortOrder());
}

void ImageDirSortProxyModel::onMetadataReaderQueueIsEmpty()
{
    // A sort column of -1 means no sorting was requested.
    if (sourceModel() != nullptr && sortColumn() >= 0)
        sort(sortColumn(), sortOrder());
}
