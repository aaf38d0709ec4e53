#pragma once

#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstdint>

#include "core/image/Image.h"
#include "core/imagefiles/ImageFileType.h"
#include "queue/ImageMetadataReadTask.h"

class GetFileListProgressDialog;

// One entry of the image browser: the invisible root, a volume, a folder or
// an image file, with its check state and, for files, the metadata the
// reading thread found. Children are listed from disk once, on first need.
class ImageDirModelNode : public QObject
{
    Q_OBJECT

public:
    enum Kind : int32_t { Root = 0, Volume = 1, Folder = 2, File = 3 };

    ImageDirModelNode(Kind kind, const QFileInfo& fileInfo, ImageDirModelNode* parentNode,
                      Qt::CheckState checkState);
    ~ImageDirModelNode() override;

    void populate();
    int childCount();
    ImageDirModelNode* child(int row);
    // The position among the parent's children; 0 for the root.
    int row() const;

    // Sets the state, passes it to the existing descendants and updates the
    // ancestors' summaries; every node whose state changed is appended to
    // `changed`, except the root.
    void setCheckState(Qt::CheckState state, QList<ImageDirModelNode*>& changed);

    QVariant columnText(int column) const;
    QString toolTip() const;
    bool hasSize() const { return width != 0 && height != 0; }

    static bool lessThan(const ImageDirModelNode* a, const ImageDirModelNode* b, int column, Qt::SortOrder order);

    // Appends the canonical paths of the checked image files at and below
    // `start` to `files`: a folder's files before those of its sub-folders,
    // in listing order; folders never opened are read from disk. Each real
    // folder is entered once and each file listed once, so links back up
    // the tree end. With a progress dialog the folders are read in a
    // thread of their own while the window goes on; the count is shown and
    // the dialog's result looked at every scanCheckIntervalMs; false when
    // the user cancelled (the paths found so far stay in `files`).
    static bool collectCheckedFiles(ImageDirModelNode* start, QStringList& files,
                                    GetFileListProgressDialog* progress);
    // How often the collection updates the progress dialog (milliseconds).
    static int scanCheckIntervalMs;

    // The entries of a folder as the browser lists them: folders (links
    // followed) and image files, no hidden entries, by name without case.
    // In the system's root folder the system folders are left out. A set
    // `stop` ends a long listing early (its entries are then incomplete).
    static QFileInfoList listFolder(const QString& path, const std::atomic<bool>* stop = nullptr);
    // The root folder's entries that are never shown.
    static bool isSkippedSystemEntry(const QString& name);

    Kind kind;
    QFileInfo fileInfo;
    ImageDirModelNode* parentNode;
    QList<ImageDirModelNode*> children;
    bool populated;
    Dovrin::ImageFileType fileType;
    int32_t width;
    int32_t height;
    bool grayscale;
    ImageBitDepth bitDepth;
    int32_t iso;
    QString description;
    Qt::CheckState checkState;

    // Volumes: the name shown. Root: the folder whose sub-folders are the
    // volumes (empty: the mounted file systems) and the serial of the model
    // that owns the tree.
    QString volumeName;
    QString volumesFolder;
    quint64 modelSerial = 0;

public slots:
    void copyMetadataFrom(const ImageMetadataReadTask& task);

private:
    ImageDirModelNode* rootNode();
    void populateRoot();
};
