#pragma once

#include <QObject>
#include <QString>

class QMenu;

// Fills a menu with a folder's files of one name filter and, folders first,
// its sub-folders as sub-menus that are filled only when first opened.
// Choosing a file reports its absolute path.
class FolderMenuManager : public QObject
{
    Q_OBJECT

public:
    FolderMenuManager(const QString& nameFilter, const QString& folder, QObject* parent = nullptr);

    // Fills an empty menu with one level of the folder; a menu that already
    // has entries, or a folder that does not exist, is left as it is.
    void fillMenu(const QString& folder, QMenu* menu);

    QString nameFilter() const { return m_nameFilter; }
    QString folder() const { return m_folder; }

signals:
    void fileSelected(const QString& path);

public slots:
    void onDirMenuAboutToShow();
    void onFileActionTriggered();

private:
    bool hasEntries(const QString& folder) const;

    QString m_nameFilter;
    QString m_folder;
};
