/*
 * Turns a folder into a menu one level at a time. Each action carries its absolute path as data,
 * and the slots read it back from the sender to fill an opening sub-menu or to report a chosen
 * file. The manager has to live as long as the menu is in use, since those slots do the filling
 * and reporting.
 */
#include "widgets/FolderMenuManager.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

// AllDirs exempts folders from the name filter, so "*.abc" still lists every sub-folder.
const QDir::Filters EntryFilter = QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot;
// Folders first, then by name, case-sensitive.
const QDir::SortFlags EntryOrder = QDir::DirsFirst | QDir::Name;

} // namespace

FolderMenuManager::FolderMenuManager(const QString& nameFilter, const QString& folder, QObject* parent)
    : QObject(parent), m_nameFilter(nameFilter), m_folder(folder)
{
}

// A folder holding nothing but another folder counts as having entries, even if no file matches
// further down.
bool FolderMenuManager::hasEntries(const QString& folder) const
{
    return !QDir(folder).entryList(QStringList{m_nameFilter}, EntryFilter, QDir::NoSort).isEmpty();
}

void FolderMenuManager::fillMenu(const QString& folder, QMenu* menu)
{
    if (!menu || !menu->actions().isEmpty())
        return;
    menu->clear();
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList entries = dir.entryInfoList(QStringList{m_nameFilter}, EntryFilter, EntryOrder);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (entry.isDir()) {
            if (hasEntries(path)) {
                QMenu* sub = menu->addMenu(entry.fileName());
                sub->menuAction()->setData(path);
                connect(sub, &QMenu::aboutToShow, this, &FolderMenuManager::onDirMenuAboutToShow);
            } else {
                // An empty folder appears as a plain entry that is not connected, so choosing it
                // reports nothing.
                menu->addAction(entry.fileName())->setData(path);
            }
        } else {
            // Only the last suffix is dropped from the text, "a.b.txt" showing as "a.b"; the full
            // path stays in the data.
            QAction* action = menu->addAction(entry.completeBaseName());
            action->setData(path);
            connect(action, &QAction::triggered, this, &FolderMenuManager::onFileActionTriggered);
        }
    }
}

void FolderMenuManager::onDirMenuAboutToShow()
{
    // The sender is known only during a signal, so a direct call returns here without effect.
    QMenu* menu = qobject_cast<QMenu*>(sender());
    if (!menu)
        return;
    const QString path = menu->menuAction()->data().toString();
    if (path.isEmpty())
        return;
    // Each sub-menu is filled once.
    disconnect(menu, &QMenu::aboutToShow, this, &FolderMenuManager::onDirMenuAboutToShow);
    fillMenu(path, menu);
}

void FolderMenuManager::onFileActionTriggered()
{
    QAction* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QString path = action->data().toString();
    if (!path.isEmpty())
        emit fileSelected(path);
}
