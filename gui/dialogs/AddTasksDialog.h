#pragma once

#include <QColor>
#include <QDialog>
#include <QStringList>

#include "dialogs/Ui_addTasksDialog.h"
#include "tasks/InitTaskParams.h"

class FileThumbBuilder;
class Image;
class ImageDirModel;
class ImageDirSortProxyModel;
class QShortcut;

// The batch dialog: the user checks images and whole folders in the image
// browser, sees the current file's thumbnail and EXIF text, and chooses how
// the new tasks prepare their profile, which preset they use and how their
// outputs are saved. On acceptance the checked files are collected (folders
// never opened are read from disk behind a cancellable progress strip) into
// fileList. The choices are kept in the settings store between runs, also
// after Cancel.
class AddTasksDialog : public QDialog, public Ui_addTasksDialog
{
    Q_OBJECT

public:
    // With `volumesFolder` set, its sub-folders are the browser's volumes
    // (tests, screenshots); otherwise the mounted file systems.
    explicit AddTasksDialog(QWidget* parent, const QString& volumesFolder = QString());
    ~AddTasksDialog() override;

    void getInitTaskParams(InitTaskParams& params) const;

    ImageDirModel* browserModel() const { return model; }
    ImageDirSortProxyModel* browserProxy() const { return proxyModel; }
    FileThumbBuilder* thumbnailBuilder() const { return thumbBuilder; }

    // The canonical paths of the checked image files after acceptance.
    QStringList fileList;

    // Bit depths offered for the outputs, in InitTaskParams order.
    static QStringList outputBitDepthNames();

public slots:
    void accept() override;
    void updateControlsState();
    void profileEditBeforeShowMenu(QString& folder);
    void profileLoadBtnClick();
    void selectProfile(const QString& path);
    void presetEditBeforeShowMenu(QString& folder);
    void presetLoadBtnClick();
    void selectPreset(const QString& path);
    void jpegQualitySliderChange();
    void pngCompressionSliderChange();
    void inputImagesChanged();
    void inputImagesViewportResized();
    void inputImagesColumnResized(int section, int oldSize, int newSize);
    void currentImageChanged(const QModelIndex& current, const QModelIndex& previous);
    void onReadyToCalculateThumb();
    void onThumbCalculated(const QString& path, bool success);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void onSmartProfileSettingsLinkActivated();
    void onHelpShortcutActivated();

protected:
    bool event(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void loadSettings();
    void saveSettings();
    void updateThumbnail();
    void fitColumns(int section, int oldSize, int newSize);
    // The existing local files and folders a drag offers; empty when it
    // offers anything else.
    static QStringList droppedPaths(const QMimeData* data);
    bool checkPath(const QString& path);

    QString profileFile;
    QString presetFile;
    ImageDirModel* model = nullptr;
    ImageDirSortProxyModel* proxyModel = nullptr;
    bool updatePending = false;
    bool fittingColumns = false;
    bool viewportFitEnabled = false;
    bool firstShow = true;
    QColor countLabelColor;
    FileThumbBuilder* thumbBuilder = nullptr;
    QString thumbFile;
    Image* thumbImage = nullptr;
    QShortcut* helpShortcut = nullptr;
};
