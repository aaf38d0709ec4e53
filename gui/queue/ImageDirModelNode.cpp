#include "queue/ImageDirModelNode.h"

#include <QCoreApplication>
#include <algorithm>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QPair>
#include <QTimer>
#include <QQueue>
#include <QSet>
#include <QStorageInfo>

#include "queue/FolderScanThread.h"
#include "queue/GetFileListProgressDialog.h"
#include "queue/ImageDirModel.h"
#include "queue/ImageMetadataThread.h"

int ImageDirModelNode::scanCheckIntervalMs = 100;

namespace {

// The system folders of the root file system: nobody keeps photos there,
// and several of them are huge or endless (proc, sys).
const char* const SkippedRootEntries[] = {"proc", "sys",  "dev",  "run", "boot",       "etc",  "bin",   "sbin",
                                          "usr",  "var",  "tmp",  "lost+found", "snap", "media", "mnt"};

// Where removable and extra file systems are mounted.
bool IsVolumeMountPoint(const QString& root)
{
    return root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/mnt/")) ||
           root.startsWith(QLatin1String("/run/media/"));
}

} // namespace

ImageDirModelNode::ImageDirModelNode(Kind k, const QFileInfo& info, ImageDirModelNode* parent,
                                     Qt::CheckState state)
    : kind(k), fileInfo(info), parentNode(parent), populated(k == File), fileType(Dovrin::FileTypeNone), width(0),
      height(0), grayscale(false), bitDepth(BitDepth8), iso(-1), checkState(state)
{
    if (kind == File) {
        ImageDirModelNode* root = rootNode();
        if (ImageDirModel::metadataThread != nullptr)
            ImageDirModel::metadataThread->enqueue(this, root, root->modelSerial, fileInfo.filePath());
    }
}

ImageDirModelNode::~ImageDirModelNode()
{
    qDeleteAll(children);
}

ImageDirModelNode* ImageDirModelNode::rootNode()
{
    ImageDirModelNode* n = this;
    while (n->parentNode != nullptr)
        n = n->parentNode;
    return n;
}

bool ImageDirModelNode::isSkippedSystemEntry(const QString& name)
{
    if (name.startsWith(QLatin1String("lib")))
        return true;
    for (const char* skipped : SkippedRootEntries)
        if (name == QLatin1String(skipped))
            return true;
    return false;
}

QFileInfoList ImageDirModelNode::listFolder(const QString& path, const std::atomic<bool>* stop)
{
    const bool systemRoot = QFileInfo(path).canonicalFilePath() == QLatin1String("/");
    QFileInfoList entries;
    // Entry by entry, so that a stop asked for during a huge folder is
    // seen within a thousand entries.
    QDirIterator it(path, ImageDirModel::nameFilters, ImageDirModel::entryFilters);
    while (it.hasNext()) {
        it.next();
        const QFileInfo e = it.fileInfo();
        if (!systemRoot || !isSkippedSystemEntry(e.fileName()))
            entries << e;
        if (stop != nullptr && (entries.size() & 1023) == 0 && stop->load())
            return entries;
    }
    // By name without regard to case, folders and files mixed.
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QString na = a.fileName();
        const QString nb = b.fileName();
        const int c = na.compare(nb, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : na < nb;
    });
    return entries;
}

void ImageDirModelNode::populateRoot()
{
    if (!volumesFolder.isEmpty()) {
        const QFileInfoList entries =
            QDir(volumesFolder).entryInfoList(QDir::AllDirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& e : entries) {
            auto* v = new ImageDirModelNode(Volume, e, this, Qt::Unchecked);
            v->volumeName = e.fileName();
            children << v;
        }
        return;
    }
    // The root file system first, then what is mounted for the user.
    auto* system = new ImageDirModelNode(Volume, QFileInfo(QStringLiteral("/")), this, Qt::Unchecked);
    system->volumeName = QStringLiteral("/");
    children << system;
    QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
    std::sort(mounted.begin(), mounted.end(),
              [](const QStorageInfo& a, const QStorageInfo& b) { return a.rootPath() < b.rootPath(); });
    QSet<QString> seen;
    for (const QStorageInfo& s : mounted) {
        const QString rootPath = s.rootPath();
        if (!s.isValid() || !s.isReady() || !IsVolumeMountPoint(rootPath) || seen.contains(rootPath))
            continue;
        seen.insert(rootPath);
        auto* v = new ImageDirModelNode(Volume, QFileInfo(rootPath), this, Qt::Unchecked);
        v->volumeName = s.name().isEmpty() ? QFileInfo(rootPath).fileName() : s.name();
        children << v;
    }
}

void ImageDirModelNode::populate()
{
    if (populated)
        return;
    populated = true;
    if (kind == Root) {
        populateRoot();
        return;
    }
    if (kind != Volume && kind != Folder)
        return;
    const Qt::CheckState childState = checkState == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    const QFileInfoList entries = listFolder(fileInfo.filePath());
    for (const QFileInfo& e : entries)
        children << new ImageDirModelNode(e.isDir() ? Folder : File, e, this, childState);
}

int ImageDirModelNode::childCount()
{
    populate();
    return int(children.size());
}

ImageDirModelNode* ImageDirModelNode::child(int r)
{
    populate();
    return r >= 0 && r < children.size() ? children.at(r) : nullptr;
}

int ImageDirModelNode::row() const
{
    return parentNode != nullptr ? int(parentNode->children.indexOf(const_cast<ImageDirModelNode*>(this))) : 0;
}

void ImageDirModelNode::setCheckState(Qt::CheckState state, QList<ImageDirModelNode*>& changed)
{
    if (state == Qt::PartiallyChecked || state == checkState)
        return;
    checkState = state;
    if (kind != Root)
        changed << this;
    QQueue<ImageDirModelNode*> pending;
    pending.enqueue(this);
    while (!pending.isEmpty()) {
        ImageDirModelNode* n = pending.dequeue();
        for (ImageDirModelNode* c : n->children) {
            if (c->checkState != state) {
                c->checkState = state;
                changed << c;
            }
            pending.enqueue(c);
        }
    }
    for (ImageDirModelNode* a = parentNode; a != nullptr; a = a->parentNode) {
        bool anyPartial = false;
        bool anyChecked = false;
        bool anyUnchecked = false;
        for (const ImageDirModelNode* c : a->children) {
            anyPartial = anyPartial || c->checkState == Qt::PartiallyChecked;
            anyChecked = anyChecked || c->checkState == Qt::Checked;
            anyUnchecked = anyUnchecked || c->checkState == Qt::Unchecked;
        }
        Qt::CheckState summary;
        if (anyPartial)
            summary = Qt::PartiallyChecked;
        else if (!anyChecked)
            summary = Qt::Unchecked;
        else if (anyUnchecked)
            summary = Qt::PartiallyChecked;
        else
            summary = Qt::Checked;
        if (summary == a->checkState)
            break;
        a->checkState = summary;
        if (a->kind != Root)
            changed << a;
    }
}

QVariant ImageDirModelNode::columnText(int column) const
{
    switch (column) {
    case 0:
        return kind == Volume ? volumeName : fileInfo.fileName();
    case 1:
        if (kind == File) {
            switch (fileType) {
            case Dovrin::FileTypeJpeg: return QCoreApplication::translate("ImageDirModelNode", "JPEG");
            case Dovrin::FileTypeTiff: return QCoreApplication::translate("ImageDirModelNode", "TIFF");
            case Dovrin::FileTypePng: return QCoreApplication::translate("ImageDirModelNode", "PNG");
            default: break;
            }
        }
        return QString();
    case 2:
        if (kind == File && hasSize())
            return QString::number(width) + QLatin1Char('x') + QString::number(height);
        return QString();
    case 3:
        if (kind == File && hasSize()) {
            const int bits = bitDepth == BitDepth8 ? 8 : bitDepth == BitDepth16 ? 16 : bitDepth == BitDepthFloat ? 32 : 0;
            return QString::number(bits) + QCoreApplication::translate("ImageDirModelNode", "-bit") +
                   QLatin1Char(' ') +
                   (grayscale ? QCoreApplication::translate("ImageDirModelNode", "Grayscale")
                              : QCoreApplication::translate("ImageDirModelNode", "RGB"));
        }
        return QString();
    case 4:
        if (kind == File && iso != -1)
            return QString::number(iso) + QStringLiteral("  ");
        return QVariant();
    default:
        return QVariant();
    }
}

QString ImageDirModelNode::toolTip() const
{
    const QString canonical = fileInfo.canonicalFilePath();
    return canonical.isEmpty() ? fileInfo.absoluteFilePath() : canonical;
}

void ImageDirModelNode::copyMetadataFrom(const ImageMetadataReadTask& task)
{
    if (!task.isRead)
        return;
    fileType = task.fileType;
    width = task.width;
    height = task.height;
    grayscale = task.grayscale;
    bitDepth = task.bitDepth;
    iso = task.iso;
    description = task.description;
}

bool ImageDirModelNode::lessThan(const ImageDirModelNode* a, const ImageDirModelNode* b, int column,
                                 Qt::SortOrder order)
{
    if (a->kind != b->kind)
        return (order == Qt::DescendingOrder) != (a->kind < b->kind);
    if (a->kind != File)
        return false;
    const QString na = a->fileInfo.fileName();
    const QString nb = b->fileInfo.fileName();
    switch (column) {
    case 0:
        return na < nb;
    case 1: {
        const QString fa = a->columnText(1).toString();
        const QString fb = b->columnText(1).toString();
        return fa != fb ? fa < fb : na < nb;
    }
    case 2:
        if (a->width != b->width)
            return a->width < b->width;
        if (a->height != b->height)
            return a->height < b->height;
        return na < nb;
    case 3:
        if (a->hasSize() != b->hasSize())
            return !a->hasSize();
        if (a->bitDepth != b->bitDepth)
            return a->bitDepth < b->bitDepth;
        if (a->grayscale != b->grayscale)
            return !a->grayscale;
        return na < nb;
    case 4:
        return a->iso != b->iso ? a->iso < b->iso : na < nb;
    default:
        return false;
    }
}

bool ImageDirModelNode::collectCheckedFiles(ImageDirModelNode* start, QStringList& files,
                                            GetFileListProgressDialog* progress)
{
    if (start == nullptr || start->kind == File || start->checkState == Qt::Unchecked)
        return true;
    // A copy of the opened entries that matter: the scan thread never
    // touches the nodes, which the GUI thread keeps using meanwhile.
    QVector<FolderScanThread::Item> items;
    QQueue<QPair<ImageDirModelNode*, int>> walk;
    const auto copy = [&items](ImageDirModelNode* n) {
        FolderScanThread::Item item;
        item.info = n->fileInfo;
        item.kind = n->kind;
        item.state = n->checkState;
        item.populated = n->populated;
        items << item;
        return int(items.size()) - 1;
    };
    walk.enqueue({start, copy(start)});
    while (!walk.isEmpty()) {
        const QPair<ImageDirModelNode*, int> current = walk.dequeue();
        if (!current.first->populated || current.first->checkState == Qt::Unchecked)
            continue;
        for (ImageDirModelNode* c : current.first->children) {
            const int index = copy(c);
            items[current.second].children << index;
            if (c->kind != File)
                walk.enqueue({c, index});
        }
    }

    FolderScanThread scan(items);
    if (progress == nullptr) {
        scan.scan();
        files << scan.files;
        return true;
    }
    if (progress->result() == 0)
        return false;
    // The window keeps drawing while the thread reads; the count is shown
    // and Cancel looked at every scanCheckIntervalMs.
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(qMax(scanCheckIntervalMs, 1));
    QObject::connect(&tick, &QTimer::timeout, &loop, [&scan, progress] {
        progress->imagesFound = scan.found();
        if (progress->result() == 0)
            scan.cancel();
    });
    QObject::connect(progress, &QDialog::rejected, &loop, [&scan] { scan.cancel(); });
    QObject::connect(&scan, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    tick.start();
    scan.start(QThread::InheritPriority);
    loop.exec();
    scan.wait();
    files << scan.files;
    progress->imagesFound = int(files.size());
    return progress->result() != 0 && !scan.wasCancelled();
}
