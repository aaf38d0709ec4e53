#pragma once

#include <QAbstractItemModel>
#include <QDir>
#include <QList>
#include <QStringList>

#include "queue/ImageDirModelNode.h"
#include "queue/ImageMetadataReadTask.h"

class FileIconProviderEx;
class GetFileListProgressDialog;
class ImageMetadataThread;

// The image browser's tree: volumes, folders and image files with a check
// box each and four metadata columns (format, size, sample type, ISO) that
// fill in as the shared reading thread answers.
class ImageDirModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // With `volumesFolder` empty the volumes are the root file system and
    // the file systems mounted below /media, /mnt and /run/media; otherwise
    // the sub-folders of that folder.
    explicit ImageDirModel(QObject* parent = nullptr, const QString& volumesFolder = QString());
    ~ImageDirModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    ImageDirModelNode* nodeFromIndex(const QModelIndex& index) const;
    QModelIndex indexOfNode(ImageDirModelNode* node, int column = 0) const;
    void setNodesChecked(const QList<ImageDirModelNode*>& nodes, bool check);
    int checkedItemCount() const;
    // False when the user cancelled the scan.
    bool collectCheckedFiles(QStringList& files, GetFileListProgressDialog* progress);

    ImageDirModelNode* root() const { return rootNode; }
    quint64 serial() const { return rootNode->modelSerial; }

    static QString columnTitle(int section);

    // The volumes folder of models made without one; empty: the mounted
    // file systems. Tests and screenshots point it at generated folders.
    static QString defaultVolumesFolder;

    static const QStringList nameFilters;
    static const QDir::Filters entryFilters;
    // Shared by every model: made by the first, deleted by the last.
    static ImageMetadataThread* metadataThread;

public slots:
    void onMetadataRead(const ImageMetadataReadTask& task);

private:
    void announce(const QList<ImageDirModelNode*>& changed);

    ImageDirModelNode* rootNode;
    FileIconProviderEx* iconProvider;
};
