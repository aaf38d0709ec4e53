// Check marks of the image browser: propagation down and summaries up, what
// is announced, the item count, the keyboard, mouse and menu commands, path
// selection, and the system folders the start-up volume hides.

#include <QContextMenuEvent>
#include <QSignalSpy>

#include "queue/ImageDirSortProxyModel.h"
#include "queue/ImageFolderFixture.h"
#include "queue/ImageTreeView.h"

using namespace imagefolders;

// The tree is v/top with a.jpg, b.png and sub/c.tif, next to v/other with d.jpeg. Tests depend on
// which folders have been listed: asking a node for its children lists it, so every ChildNamed
// call matters.
class ImageBrowserChecks : public ImageFolderTest {
protected:
    void SetUp() override
    {
        // The base class must run first because vol() builds on the volume folder it creates.
        ImageFolderTest::SetUp();
        // The files hold one byte and are no real images; these tests need only their names.
        for (const char* f : {"v/top/a.jpg", "v/top/b.png", "v/top/sub/c.tif", "v/other/d.jpeg"})
            ASSERT_TRUE(WriteText(vol(f), "x"));
        model = std::make_unique<ImageDirModel>(nullptr, volumes);
        v = ChildNamed(model->root(), "v");
        top = ChildNamed(v, "top");
        // Covers a missing "v" too, since ChildNamed returns null for a null node.
        ASSERT_NE(top, nullptr);
    }

    std::unique_ptr<ImageDirModel> model;
    // Both nodes belong to the model's tree and are not deleted here.
    ImageDirModelNode* v = nullptr;
    ImageDirModelNode* top = nullptr;
};

TEST_F(ImageBrowserChecks, CheckingPropagatesDownAndSummarisesUp)
{
    // These lookups list top but not sub, so the check below reaches a, b and sub directly, while
    // c.tif has no node yet.
    ImageDirModelNode* a = ChildNamed(top, "a.jpg");
    ImageDirModelNode* b = ChildNamed(top, "b.png");
    ImageDirModelNode* sub = ChildNamed(top, "sub");
    ASSERT_TRUE(a && b && sub);
    QSignalSpy spy(model.get(), &QAbstractItemModel::dataChanged);
    model->setNodesChecked({top}, true);
    for (ImageDirModelNode* n : {top, a, b, sub})
        EXPECT_EQ(n->checkState, Qt::Checked) << n->columnText(0).toString().toStdString();
    // Listed later, the sub-folder's file starts checked.
    ASSERT_FALSE(sub->populated);
    // The lookup lists sub only now, and the new node takes over the checked state of its folder.
    EXPECT_EQ(ChildNamed(sub, "c.tif")->checkState, Qt::Checked);
    EXPECT_EQ(v->checkState, Qt::PartiallyChecked);  // "other" is unchecked
    EXPECT_EQ(model->root()->checkState, Qt::PartiallyChecked);
    // The root is never announced: every announced index is a real row.
    ASSERT_FALSE(spy.isEmpty());
    for (const QList<QVariant>& args : spy)
        EXPECT_TRUE(args.at(0).toModelIndex().isValid());

    QList<ImageDirModelNode*> changed;
    // This calls the node and not the model, which shows that the summary upwards is the node's
    // own work: with a unchecked and b and sub checked, top becomes partial.
    a->setCheckState(Qt::Unchecked, changed);
    EXPECT_EQ(top->checkState, Qt::PartiallyChecked);
    EXPECT_EQ(v->checkState, Qt::PartiallyChecked);
    // The two nodes lie in different folders. c.tif is the only child of sub, so sub becomes
    // unchecked, which leaves top with three unchecked children, and the change passes on up to
    // the root.
    model->setNodesChecked({b, ChildNamed(sub, "c.tif")}, false);
    EXPECT_EQ(sub->checkState, Qt::Unchecked);
    EXPECT_EQ(top->checkState, Qt::Unchecked);
    EXPECT_EQ(v->checkState, Qt::Unchecked);
    EXPECT_EQ(model->root()->checkState, Qt::Unchecked);
}

TEST_F(ImageBrowserChecks, PartiallyCheckedThroughSetDataChangesNothing)
{
    const QModelIndex topIndex = model->indexOfNode(top);
    // Asking for the count also lists the three children, which the number of signals at the end
    // depends on.
    ASSERT_EQ(top->childCount(), 3);
    QSignalSpy spy(model.get(), &QAbstractItemModel::dataChanged);
    // A partial state is only ever a summary of the children, so the request is accepted but
    // changes and announces nothing.
    EXPECT_TRUE(model->setData(topIndex, int(Qt::PartiallyChecked), Qt::CheckStateRole));
    EXPECT_EQ(top->checkState, Qt::Unchecked);
    EXPECT_TRUE(spy.isEmpty());
    // Another role or an invalid index is refused, which differs from the accepted request above.
    EXPECT_FALSE(model->setData(topIndex, int(Qt::Checked), Qt::DisplayRole));
    EXPECT_FALSE(model->setData(QModelIndex(), int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_TRUE(model->setData(topIndex, int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_EQ(model->data(topIndex, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // The volume turns partial because "other" stays unchecked. The root changes as well but has
    // no index to announce, and c.tif is not listed.
    EXPECT_EQ(spy.size(), 5);  // top, its three listed children, the volume
}

TEST_F(ImageBrowserChecks, CountedItems)
{
    EXPECT_EQ(model->checkedItemCount(), 0);
    // An unopened checked folder counts as one item.
    ImageDirModelNode* other = ChildNamed(v, "other");
    model->setNodesChecked({other}, true);
    ASSERT_FALSE(other->populated);
    EXPECT_EQ(model->checkedItemCount(), 1);
    // Clears the mark so that the next count starts from zero again.
    model->setNodesChecked({other}, false);
    // A folder with listed children counts itself and them.
    ASSERT_EQ(top->childCount(), 3);
    model->setNodesChecked({top}, true);
    // The volume and the root are only partial now and do not count; nor does c.tif, which is not
    // listed.
    EXPECT_EQ(model->checkedItemCount(), 1 + 3);
    // Everything: the volume and the root count too.
    model->setNodesChecked({other}, true);
    // With top and other both checked, the only volume is fully checked, and so is the root.
    EXPECT_EQ(model->root()->checkState, Qt::Checked);
    // Root, volume, other, top and its three children make 7. The file in other is still unlisted
    // and adds nothing.
    EXPECT_EQ(model->checkedItemCount(), 1 + 1 + 1 + 1 + 3);
}

TEST_F(ImageBrowserChecks, ModelShape)
{
    const QModelIndex topIndex = model->indexOfNode(top);
    EXPECT_EQ(model->columnCount(), 5);
    // Only column 0 has children; the same row seen through column 1 is a leaf.
    EXPECT_EQ(model->rowCount(topIndex.sibling(topIndex.row(), 1)), 0);
    EXPECT_EQ(model->parent(topIndex), model->indexOfNode(v));
    // A volume is a top row for the views, because the root node has no index of its own.
    EXPECT_FALSE(model->parent(model->indexOfNode(v)).isValid());
    EXPECT_FALSE(model->index(99, 0, topIndex).isValid());
    // Valid columns are 0 to 4, so 5 is the first one out of range.
    EXPECT_FALSE(model->index(0, 5, topIndex).isValid());
    EXPECT_TRUE(model->flags(topIndex) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model->flags(topIndex.sibling(topIndex.row(), 2)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(model->data(topIndex, Qt::ToolTipRole).toString(), Canonical(vol("v/top")));
    const QStringList titles = {"Name", "Format", "Size", "Type", "ISO"};
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(model->headerData(s, Qt::Horizontal).toString(), titles[s]);
    EXPECT_FALSE(model->headerData(0, Qt::Vertical).isValid());
    ImageDirModelNode* other = ChildNamed(v, "other");
    // A folder not yet listed must claim children and offer to fetch them, or a view would show no
    // arrow to open it.
    EXPECT_TRUE(model->hasChildren(model->indexOfNode(other)));
    EXPECT_TRUE(model->canFetchMore(model->indexOfNode(other)));
    EXPECT_FALSE(model->hasChildren(model->indexOfNode(ChildNamed(top, "a.jpg"))));
}

TEST_F(ImageBrowserChecks, ViewCommandsCheckAndUncheck)
{
    // The proxy is declared before the view, so the view is destroyed first and never outlives its
    // model.
    ImageDirSortProxyModel proxy;
    proxy.setSourceModel(model.get());
    ImageTreeView view;
    view.setModel(&proxy);
    // Makes the file current and opens the folders above it. The view works with proxy indexes,
    // while the checks below read the nodes of the source model.
    view.selectPath(vol("v/top/a.jpg"));
    const QModelIndex a = view.currentIndex();
    ASSERT_EQ(view.filePath(), Canonical(vol("v/top/a.jpg")));
    ASSERT_TRUE(view.isFileIndex());
    EXPECT_TRUE(view.isExpanded(a.parent()));
    // Double click toggles a file.
    view.indexDoubleClicked(a);
    EXPECT_EQ(ChildNamed(top, "a.jpg")->checkState, Qt::Checked);
    view.indexDoubleClicked(a);
    EXPECT_EQ(ChildNamed(top, "a.jpg")->checkState, Qt::Unchecked);
    // ...but not a folder.
    view.indexDoubleClicked(a.parent());
    EXPECT_EQ(top->checkState, Qt::Unchecked);

    // Space: the first selected decides.
    view.selectionModel()->select(a, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view.selectionModel()->select(a.parent(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Each selected row covers five columns, yet must give one node and not five.
    ASSERT_EQ(view.selectedNodes().size(), 2);
    // Both nodes start unchecked, so the first press checks both and the second unchecks both.
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(top->checkState, Qt::Checked);
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(top->checkState, Qt::Unchecked);

    // The context menu.
    responder.menuPick = QStringLiteral("&Check selected");
    // The pick is set beforehand because sendEvent returns only after the menu has been handled.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(view.viewport(), &menuEvent);
    ASSERT_EQ(responder.menusShown.size(), 1);
    EXPECT_EQ(responder.menusShown[0], QStringList({"&Check selected", "&Uncheck selected"}));
    // The second press of Space left top unchecked, so this mark can only come from the menu.
    EXPECT_EQ(top->checkState, Qt::Checked);
}

TEST_F(ImageBrowserChecks, SelectPathSkipsUnknownParts)
{
    ImageTreeView view;
    // The view is used without a proxy here, so selectPath must also cope with the model's own
    // indexes.
    view.setModel(model.get());
    // "nothing" does not exist below v, so the search stays at v and still finds top there.
    view.selectPath(vol("v/nothing/top"));
    EXPECT_EQ(view.filePath(), Canonical(vol("v/top")));
    view.selectPath(vol("v"));
    EXPECT_EQ(view.filePath(), Canonical(vol("v")));
}

TEST_F(ImageBrowserChecks, StartupVolumeHidesSystemFolders)
{
    // Built without a volume folder, so it shows the machine's own volumes instead of the
    // generated ones.
    ImageDirModel system;
    ImageDirModelNode* root = nullptr;
    // The start-up volume is found by its path in the tool tip, whatever name it is shown under.
    for (int i = 0; i < system.root()->childCount(); ++i)
        if (system.root()->child(i)->toolTip() == QLatin1String("/"))
            root = system.root()->child(i);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, ImageDirModelNode::Volume);
    QStringList names;
    for (int i = 0; i < root->childCount(); ++i)
        names << root->child(i)->columnText(0).toString();
    // A folder the machine does not have passes as well, so the list need not match every system.
    for (const char* hidden : {"usr", "proc", "sys", "dev", "etc", "var", "tmp", "lib", "boot", "run"})
        EXPECT_FALSE(names.contains(QLatin1String(hidden))) << hidden;
    // Checked only where it exists, as some systems have no /home.
    if (QDir(QStringLiteral("/home")).exists()) {
        EXPECT_TRUE(names.contains(QStringLiteral("home")));
    }
    // The same names elsewhere are ordinary folders.
    ASSERT_TRUE(WriteText(vol("v/usr/e.jpg"), "x"));
    // A new model is needed because the fixture's own listed v in SetUp, before "usr" was created.
    ImageDirModel other(nullptr, volumes);
    EXPECT_NE(ChildNamed(ChildNamed(other.root(), "v"), "usr"), nullptr);
    // A checked, never opened start-up volume skips them too.
    const QFileInfoList listed = ImageDirModelNode::listFolder(QStringLiteral("/"));
    // listFolder is static and works from the path alone, so it must leave the system folders out
    // without any node or model.
    for (const QFileInfo& e : listed)
        EXPECT_FALSE(ImageDirModelNode::isSkippedSystemEntry(e.fileName())) << e.fileName().toStdString();
}
