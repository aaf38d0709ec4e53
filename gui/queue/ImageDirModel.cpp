#include "queue/ImageDirModel.h"

#include <QCoreApplication>
#include <QQueue>
#include <QSet>

#include <atomic>

#include "queue/FileIconProviderEx.h"
#include "queue/ImageMetadataThread.h"

QString ImageDirModel::defaultVolumesFolder;
// Fixed before any thread starts, so the scan thread may read it freely.
const QStringList ImageDirModel::nameFilters = {"*.tif", "*.tiff", "*.jpg", "*.jpeg", "*.jpe", "*.png"};
const QDir::Filters ImageDirModel::entryFilters = QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot;
ImageMetadataThread* ImageDirModel::metadataThread = nullptr;

namespace {

int modelUsers = 0;
// Every model gets its own serial, so answers to a destroyed model's
// requests never reach a later model, wherever it lives.
std::atomic<quint64> nextModelSerial{1};

} // namespace

ImageDirModel::ImageDirModel(QObject* parent, const QString& volumesFolder)
    : QAbstractItemModel(parent),
      rootNode(new ImageDirModelNode(ImageDirModelNode::Root, QFileInfo(), nullptr, Qt::Unchecked)),
      iconProvider(new FileIconProviderEx)
{
    rootNode->volumesFolder = volumesFolder.isEmpty() ? defaultVolumesFolder : volumesFolder;
    rootNode->modelSerial = nextModelSerial.fetch_add(1);
    if (metadataThread == nullptr) {
        metadataThread = new ImageMetadataThread;
        metadataThread->start(QThread::InheritPriority);
    }
    ++modelUsers;
    connect(metadataThread, &ImageMetadataThread::metadataRead, this, &ImageDirModel::onMetadataRead,
            Qt::QueuedConnection);
}

ImageDirModel::~ImageDirModel()
{
    delete rootNode;
    delete iconProvider;
    if (--modelUsers == 0) {
        delete metadataThread;
        metadataThread = nullptr;
    }
}

ImageDirModelNode* ImageDirModel::nodeFromIndex(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<ImageDirModelNode*>(index.internalPointer()) : rootNode;
}

QModelIndex ImageDirModel::indexOfNode(ImageDirModelNode* node, int column) const
{
    if (node == nullptr || node == rootNode || node->parentNode == nullptr)
        return QModelIndex();
    return createIndex(node->row(), column, node);
}

QModelIndex ImageDirModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column > 4 || row < 0)
        return QModelIndex();
    ImageDirModelNode* p = nodeFromIndex(parent);
    if (row >= p->childCount())
        return QModelIndex();
    return createIndex(row, column, p->children.at(row));
}

QModelIndex ImageDirModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    ImageDirModelNode* p = nodeFromIndex(index)->parentNode;
    if (p == nullptr || p == rootNode)
        return QModelIndex();
    return createIndex(p->row(), 0, p);
}

int ImageDirModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    return nodeFromIndex(parent)->childCount();
}

int ImageDirModel::columnCount(const QModelIndex&) const { return 5; }

bool ImageDirModel::hasChildren(const QModelIndex& parent) const
{
    ImageDirModelNode* n = nodeFromIndex(parent);
    if (!n->populated)
        return n->kind != ImageDirModelNode::File;
    return !n->children.isEmpty();
}

bool ImageDirModel::canFetchMore(const QModelIndex& parent) const { return !nodeFromIndex(parent)->populated; }

Qt::ItemFlags ImageDirModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == 0)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QString ImageDirModel::columnTitle(int section)
{
    switch (section) {
    case 0: return QCoreApplication::translate("ImageDirModelNode", "Name");
    case 1: return QCoreApplication::translate("ImageDirModelNode", "Format");
    case 2: return QCoreApplication::translate("ImageDirModelNode", "Size");
    case 3: return QCoreApplication::translate("ImageDirModelNode", "Type");
    case 4: return QCoreApplication::translate("ImageDirModelNode", "ISO");
    default: return QString();
    }
}

QVariant ImageDirModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section > 4)
        return QVariant();
    return columnTitle(section);
}

QVariant ImageDirModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const ImageDirModelNode* n = nodeFromIndex(index);
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return n->columnText(column);
    case Qt::DecorationRole:
        if (column == 0)
            return iconProvider->icon(n->fileInfo);
        break;
    case Qt::ToolTipRole:
        if (column == 0)
            return n->toolTip();
        break;
    case Qt::UserRole + 1:
        return n->description;
    case Qt::TextAlignmentRole:
        // Centred vertically too, so the ISO sits on the row's text line.
        if (column == 4)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case Qt::CheckStateRole:
        if (column == 0)
            return int(n->checkState);
        break;
    default:
        break;
    }
    return QVariant();
}

void ImageDirModel::announce(const QList<ImageDirModelNode*>& changed)
{
    QSet<ImageDirModelNode*> done;
    for (ImageDirModelNode* n : changed) {
        if (n == rootNode || done.contains(n))
            continue;
        done.insert(n);
        const QModelIndex i = indexOfNode(n);
        emit dataChanged(i, i);
    }
}

bool ImageDirModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid())
        return false;
    QList<ImageDirModelNode*> changed;
    nodeFromIndex(index)->setCheckState(Qt::CheckState(value.toInt()), changed);
    announce(changed);
    return true;
}

void ImageDirModel::setNodesChecked(const QList<ImageDirModelNode*>& nodes, bool check)
{
    QList<ImageDirModelNode*> changed;
    for (ImageDirModelNode* n : nodes)
        n->setCheckState(check ? Qt::Checked : Qt::Unchecked, changed);
    announce(changed);
}

int ImageDirModel::checkedItemCount() const
{
    int count = 0;
    QQueue<ImageDirModelNode*> pending;
    pending.enqueue(rootNode);
    while (!pending.isEmpty()) {
        ImageDirModelNode* n = pending.dequeue();
        if (n->checkState == Qt::Checked)
            ++count;
        if (n->checkState != Qt::Unchecked)
            for (ImageDirModelNode* c : n->children)
                pending.enqueue(c);
    }
    return count;
}

bool ImageDirModel::collectCheckedFiles(QStringList& files, GetFileListProgressDialog* progress)
{
    files.clear();
    return ImageDirModelNode::collectCheckedFiles(rootNode, files, progress);
}

void ImageDirModel::onMetadataRead(const ImageMetadataReadTask& task)
{
    if (task.rootNode != rootNode || task.modelSerial != rootNode->modelSerial || task.node == nullptr)
        return;
    task.node->copyMetadataFrom(task);
    const int row = task.node->row();
    if (row < 0)
        return;
    emit dataChanged(createIndex(row, 0, task.node), createIndex(row, 4, task.node));
}
