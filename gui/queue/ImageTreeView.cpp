/*
 * Shows the browser tree and turns keys, double clicks and the context menu into check-state
 * changes on the model. View indexes are mapped through the sort proxy, when there is one, to
 * reach the nodes; the changes then go to the source model's setNodesChecked. Paths are handled
 * differently: filePath and selectPath read the tool tip and display texts of the view's own
 * model, so they need no mapping.
 */
#include "queue/ImageTreeView.h"

#include <QAbstractProxyModel>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>

#include "queue/ImageDirModel.h"
#include "widgets/ModalResponder.h"

ImageTreeView::ImageTreeView(QWidget* parent) : QTreeView(parent)
{
    connect(this, &QTreeView::doubleClicked, this, &ImageTreeView::indexDoubleClicked);
}

ImageDirModel* ImageTreeView::sourceModel() const
{
    // The view works with the browser model set directly or behind one proxy; with some other
    // model the result is null, which callers have to expect.
    if (auto* proxy = qobject_cast<QAbstractProxyModel*>(model()))
        return qobject_cast<ImageDirModel*>(proxy->sourceModel());
    return qobject_cast<ImageDirModel*>(model());
}

QModelIndex ImageTreeView::toSource(const QModelIndex& index) const
{
    if (auto* proxy = qobject_cast<QAbstractProxyModel*>(model()))
        return proxy->mapToSource(index);
    return index;
}

ImageDirModelNode* ImageTreeView::nodeOf(const QModelIndex& index) const
{
    const QModelIndex i = index.isValid() ? index : currentIndex();
    ImageDirModel* m = sourceModel();
    if (!i.isValid() || m == nullptr)
        return nullptr;
    return m->nodeFromIndex(toSource(i));
}

QList<ImageDirModelNode*> ImageTreeView::selectedNodes() const
{
    QList<ImageDirModelNode*> nodes;
    ImageDirModel* m = sourceModel();
    if (m == nullptr || selectionModel() == nullptr)
        return nodes;
    // A row counts when all its columns are selected, and it is reported once, through column 0,
    // so a node is not listed once per column.
    for (const QModelIndex& i : selectionModel()->selectedRows(0))
        nodes << m->nodeFromIndex(toSource(i));
    return nodes;
}

void ImageTreeView::setSelectedChecked(bool check)
{
    const QList<ImageDirModelNode*> nodes = selectedNodes();
    // A non-empty list proves that the source model exists, because selectedNodes returns nothing
    // without it.
    if (!nodes.isEmpty())
        sourceModel()->setNodesChecked(nodes, check);
}

void ImageTreeView::checkSelected() { setSelectedChecked(true); }

void ImageTreeView::uncheckSelected() { setSelectedChecked(false); }

bool ImageTreeView::isFileIndex(const QModelIndex& index) const
{
    const ImageDirModelNode* n = nodeOf(index);
    return n != nullptr && n->kind == ImageDirModelNode::File;
}

QString ImageTreeView::filePath(const QModelIndex& index) const
{
    const QModelIndex i = index.isValid() ? index : currentIndex();
    if (!i.isValid())
        return QString();
    // The path is the tool tip of column 0, while the index may lie in another column of the row,
    // hence the step to the sibling.
    return i.sibling(i.row(), 0).data(Qt::ToolTipRole).toString();
}

void ImageTreeView::indexDoubleClicked(const QModelIndex& index)
{
    ImageDirModelNode* n = nodeOf(index);
    // The index itself is tested too, because nodeOf replaces an invalid one with the current
    // index and would toggle a file that was not clicked.
    if (n == nullptr || n->kind != ImageDirModelNode::File || !index.isValid())
        return;
    sourceModel()->setNodesChecked({n}, n->checkState != Qt::Checked);
}

void ImageTreeView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) {
        const QList<ImageDirModelNode*> nodes = selectedNodes();
        if (!nodes.isEmpty()) {
            // The first selected node decides for the whole selection. If it is unchecked, all
            // become checked; if it is checked or partially checked, all become unchecked, so a
            // mixed selection ends up uniform.
            sourceModel()->setNodesChecked(nodes, nodes.first()->checkState == Qt::Unchecked);
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void ImageTreeView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    emit viewportResized();
}

void ImageTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    const QList<ImageDirModelNode*> nodes = selectedNodes();
    bool someNotChecked = false;
    bool someNotUnchecked = false;
    for (const ImageDirModelNode* n : nodes) {
        // A partially checked folder sets both flags, so both commands are offered for it. An
        // empty selection sets neither, and the menu appears with both disabled.
        someNotChecked = someNotChecked || n->checkState != Qt::Checked;
        someNotUnchecked = someNotUnchecked || n->checkState != Qt::Unchecked;
    }
    QMenu menu(this);
    QAction* check = menu.addAction(QCoreApplication::translate("ImageTreeView", "&Check selected"));
    QAction* uncheck = menu.addAction(QCoreApplication::translate("ImageTreeView", "&Uncheck selected"));
    check->setEnabled(someNotChecked);
    uncheck->setEnabled(someNotUnchecked);
    connect(check, &QAction::triggered, this, &ImageTreeView::checkSelected);
    connect(uncheck, &QAction::triggered, this, &ImageTreeView::uncheckSelected);
    ModalResponder::current().runPopupMenu(menu, event->globalPos());
    event->accept();
}

void ImageTreeView::selectPath(const QString& path)
{
    QAbstractItemModel* m = model();
    if (m == nullptr)
        return;
    // The volume that holds the path: the one whose root is the longest
    // leading part of it; the start-up volume when none is.
    QString wanted = path.isEmpty() ? QStringLiteral("/") : path;
    // Resolves links and dot segments so that the text can be compared with the volume roots. The
    // result is empty for a path that does not exist; the text as given is then used.
    const QString canonical = QFileInfo(wanted).canonicalFilePath();
    if (!canonical.isEmpty())
        wanted = canonical;
    QModelIndex volume;
    int volumeLength = -1;
    QModelIndex startupVolume;
    const int volumes = m->rowCount();
    for (int r = 0; r < volumes; ++r) {
        const QModelIndex v = m->index(r, 0);
        const QString root = v.data(Qt::ToolTipRole).toString();
        if (root == QLatin1String("/") && !startupVolume.isValid())
            startupVolume = v;
        // The added slash keeps /media/ab from matching a volume at /media/a. The root folder is
        // tested apart, since adding a slash to it would give two.
        const bool holds = root == QLatin1String("/")
                               ? wanted.startsWith(QLatin1Char('/'))
                               : (wanted == root || wanted.startsWith(root + QLatin1Char('/')));
        // With volumes / and /media/usb, the path /media/usb/x fits both; the lengths 1 and 10
        // make the second one win.
        if (holds && int(root.size()) > volumeLength) {
            volume = v;
            volumeLength = int(root.size());
        }
    }
    if (!volume.isValid())
        volume = startupVolume;
    QModelIndex last;
    QStringList parts;
    if (volume.isValid()) {
        last = volume;
        setCurrentIndex(volume);
        expand(volume);
        scrollTo(volume, QAbstractItemView::PositionAtCenter);
        const QString root = volume.data(Qt::ToolTipRole).toString();
        // For the volume /media/usb, the path /media/usb/a/b leaves /a/b, which splits into a and
        // b. If the start-up volume was taken as a fallback and does not lead the path, there are
        // no parts and the volume itself stays current.
        if (wanted.startsWith(root))
            parts = wanted.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }
    QModelIndex parent = volume;
    for (const QString& part : parts) {
        if (!parent.isValid())
            break;
        QModelIndex match;
        const int rows = m->rowCount(parent);
        // An exact name first: Linux names differ by case.
        for (int r = 0; r < rows && !match.isValid(); ++r) {
            const QModelIndex c = m->index(r, 0, parent);
            if (c.data(Qt::DisplayRole).toString() == part)
                match = c;
        }
        // Runs when no exact match was found, as the loop condition stops at once on a valid
        // match. The first row that differs just by case is taken.
        for (int r = 0; r < rows && !match.isValid(); ++r) {
            const QModelIndex c = m->index(r, 0, parent);
            if (c.data(Qt::DisplayRole).toString().compare(part, Qt::CaseInsensitive) == 0)
                match = c;
        }
        if (!match.isValid())
            continue;
        last = match;
        setCurrentIndex(match);
        expand(match);
        scrollTo(match, QAbstractItemView::PositionAtCenter);
        parent = match;
    }
    if (last.isValid())
        setCurrentIndex(last);
}
