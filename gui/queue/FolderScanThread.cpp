#include "queue/FolderScanThread.h"

#include <QQueue>
#include <QSet>

#include "queue/ImageDirModelNode.h"

std::function<void()> FolderScanThread::beforeEachFolderForTests;

FolderScanThread::FolderScanThread(QVector<Item> list) : items(std::move(list)) {}

FolderScanThread::~FolderScanThread()
{
    cancel();
    wait();
}

void FolderScanThread::run() { scan(); }

void FolderScanThread::scan()
{
    files.clear();
    if (items.isEmpty())
        return;
    // A folder to visit: an opened entry (item >= 0) or one read from disk.
    struct FolderInfo {
        int item;
        QFileInfo info;
        Qt::CheckState state;
    };
    QQueue<FolderInfo> pending;
    pending.enqueue({0, items[0].info, items[0].state});
    QSet<QString> visitedFolders;
    QSet<QString> listedFiles;
    const auto addFile = [&](const QFileInfo& info) {
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty() || listedFiles.contains(canonical))
            return;
        listedFiles.insert(canonical);
        files << canonical;
        foundCount.store(int(files.size()));
    };
    while (!pending.isEmpty()) {
        if (beforeEachFolderForTests)
            beforeEachFolderForTests();
        if (cancelled.load())
            return;
        const FolderInfo current = pending.dequeue();
        const Item* item = current.item >= 0 ? &items[current.item] : nullptr;
        if (item == nullptr || item->kind != ImageDirModelNode::Root) {
            const QString canonical = current.info.canonicalFilePath();
            if (canonical.isEmpty() || visitedFolders.contains(canonical))
                continue;
            visitedFolders.insert(canonical);
        }
        if (item != nullptr && item->populated) {
            for (int c : item->children) {
                const Item& child = items[c];
                if (child.kind == ImageDirModelNode::File) {
                    if (child.state == Qt::Checked)
                        addFile(child.info);
                } else if (child.state != Qt::Unchecked) {
                    pending.enqueue({c, child.info, child.state});
                }
            }
        } else if (current.state == Qt::Checked) {
            const QFileInfoList entries = ImageDirModelNode::listFolder(current.info.filePath(), &cancelled);
            if (cancelled.load())
                return;
            for (const QFileInfo& e : entries) {
                if (e.isDir())
                    pending.enqueue({-1, e, Qt::Checked});
                else
                    addFile(e);
            }
        }
    }
}
