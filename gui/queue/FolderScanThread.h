#pragma once

#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <functional>

// Collects the checked image files below a start entry of the image
// browser in a thread of its own, so that slow or huge folders never hold
// up the window. It works on a copy of the browser's opened entries (their
// check states and children), taken on the GUI thread before it starts, and
// reads every folder never opened from disk: a folder's files come before
// those of its sub-folders, in listing order. Each real folder is entered
// once and each file listed once, so links back up the tree end.
class FolderScanThread : public QThread
{
    Q_OBJECT

public:
    // One opened entry: item 0 is the start.
    struct Item {
        QFileInfo info;
        int kind = 0;  // ImageDirModelNode::Kind
        Qt::CheckState state = Qt::Unchecked;
        bool populated = false;
        QVector<int> children;
    };

    explicit FolderScanThread(QVector<Item> items);
    ~FolderScanThread() override;

    // Stops the scan before its next folder; callable from any thread.
    void cancel() { cancelled.store(true); }
    bool wasCancelled() const { return cancelled.load(); }
    // Files found so far; callable from any thread.
    int found() const { return foundCount.load(); }

    // The scan on the calling thread; the result is in `files`.
    void scan();

    // Read once the thread has finished.
    QStringList files;

    // Called before each folder is taken (tests hold the scan here).
    static std::function<void()> beforeEachFolderForTests;

protected:
    void run() override;

private:
    QVector<Item> items;
    std::atomic<bool> cancelled{false};
    std::atomic<int> foundCount{0};
};
