#pragma once

#include <QList>
#include <QTreeView>

class ImageDirModel;
class ImageDirModelNode;

// The image browser's view: check marks by space, double click and a
// context menu, and the selection of a path.
class ImageTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit ImageTreeView(QWidget* parent = nullptr);

    ImageDirModel* sourceModel() const;
    QList<ImageDirModelNode*> selectedNodes() const;
    void setSelectedChecked(bool check);
    bool isFileIndex(const QModelIndex& index = QModelIndex()) const;
    QString filePath(const QModelIndex& index = QModelIndex()) const;
    // Makes the entry of `path` current, expanding and centring the folders
    // on the way; starts at the volume that holds the path (the start-up
    // volume for an empty path).
    void selectPath(const QString& path);
    // The node of a view index (the current index when invalid); null when
    // there is none.
    ImageDirModelNode* nodeOf(const QModelIndex& index = QModelIndex()) const;

signals:
    void viewportResized();

public slots:
    void checkSelected();
    void uncheckSelected();
    void indexDoubleClicked(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QModelIndex toSource(const QModelIndex& index) const;
};
