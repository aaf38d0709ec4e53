/*
 * Checks the folder field, the file name field and the folder menus behind its button, using real
 * files in temporary folders. Choosers and popup menus are answered by a responder that records
 * what it was asked and returns a prepared reply, so no test waits for a user. It must be
 * installed before the click that opens the dialog or menu. Paths, messages and menu texts are
 * compared in full.
 */
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "FormTestUtil.h"
#include "widgets/ApplicationStylist.h"
#include "widgets/DirEdit.h"
#include "widgets/FileNameEditWithPopup.h"
#include "widgets/FolderMenuManager.h"
#include "widgets/LineEditEx.h"
#include "widgets/ModalResponder.h"

namespace {

// Creates an empty file. A failed assertion ends this helper only; the calling test is marked as
// failed but runs on.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// The entries in menu order, folders and files alike, so one comparison covers both content and
// sorting.
QStringList Texts(const QMenu& menu)
{
    QStringList t;
    for (QAction* a : menu.actions())
        t << a->text();
    return t;
}

// Gives the first entry with exactly this text, or null if there is none.
QAction* Find(const QMenu& menu, const QString& text)
{
    for (QAction* a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Stands in for the user at the folder chooser and the popup menu. Set answer or pick before the
// click and read the recorded fields after it.
struct ChooserResponder : ModalResponder {
    QString answer;
    QString startDir, caption;
    QFileDialog::Options options;
    QString pick; // menu entry to choose
    QStringList shownMenu;
    // An empty answer stands for a cancelled dialog.
    QString getExistingDirectory(QWidget*, const QString& c, const QString& dir, QFileDialog::Options o) override
    {
        caption = c;
        startDir = dir;
        options = o;
        return answer;
    }
    QAction* runPopupMenu(QMenu& menu, const QPoint&) override
    {
        // The texts are noted before the pick is triggered, so they show the menu as it was
        // opened.
        shownMenu = Texts(menu);
        QAction* a = Find(menu, pick);
        // Triggering runs the connected slots as a real choice would. If no entry matches, null is
        // returned, as when a menu is closed without a choice.
        if (a)
            a->trigger();
        return a;
    }
};

// Captures the tool tip a button holds when a tool-tip event reaches it.
struct ToolTipWatcher : QObject {
    QStringList seen;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip)
            seen << static_cast<QWidget*>(o)->toolTip();
        // Returning false lets the button handle the event as usual.
        return false;
    }
};

} // namespace

TEST(FormFolderFields, DirEditStoresTrimmedFoldersAndShowsItsHint)
{
    QWidget window;
    DirEdit* edit = new DirEdit(&window);
    edit->setGeometry(0, 0, 300, 30);
    QLineEdit* other = new QLineEdit(&window);
    other->setGeometry(0, 40, 100, 30);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // Another field takes the focus first, because the hint for an empty folder is shown only
    // while the edit does not have it.
    other->setFocus();

    QSignalSpy changed(edit, &DirEdit::dirChanged);
    // Blanks at both ends and the final slash are dropped, and the whole change is reported once.
    edit->setDir(QStringLiteral("  /a/b/  "));
    EXPECT_EQ(edit->dir(), QStringLiteral("/a/b"));
    EXPECT_EQ(edit->dirText(), QStringLiteral("/a/b"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(edit->edit()->text(), QStringLiteral("/a/b"));
    // Remembered while a real folder is shown, to check later that the red of the hint does not
    // stay.
    const QColor normal = edit->edit()->palette().color(QPalette::Text);

    edit->setDir(QString());
    EXPECT_EQ(edit->edit()->text(), QStringLiteral("Please specify a valid folder"));
    EXPECT_EQ(edit->edit()->palette().color(QPalette::Text), QColor(Qt::red));
    formtest::Dump(&window, "dir_edit_hint");

    // Taking the focus removes the hint and its colour, so that typing starts in an empty field
    // and the hint never becomes part of the path.
    edit->setEditFocus();
    ASSERT_TRUE(edit->edit()->hasFocus());
    EXPECT_EQ(edit->edit()->text(), QString());
    EXPECT_EQ(edit->edit()->palette().color(QPalette::Text), normal);
    QTest::keyClicks(edit->edit(), QStringLiteral("/typed/"));
    // The text keeps the slash as typed, while dir() gives the folder without it.
    EXPECT_EQ(edit->dirText(), QStringLiteral("/typed/"));
    EXPECT_EQ(edit->dir(), QStringLiteral("/typed"));

    other->setFocus();
    edit->setDir(QString());
    EXPECT_EQ(edit->edit()->palette().color(QPalette::Text), QColor(Qt::red));
    // A disabled field needs no folder, so the hint goes away; once enabled and still empty, it
    // asks again with the text set at that time.
    edit->setEditEnabled(false);
    EXPECT_FALSE(edit->browseButton()->isEnabled());
    EXPECT_EQ(edit->edit()->text(), QString());
    edit->setEditEnabled(true);
    edit->setEmptyText(QStringLiteral("Choose the output folder"));
    EXPECT_EQ(edit->edit()->text(), QStringLiteral("Choose the output folder"));

    // The chooser opens in the default folder while none is set and a
    // chosen folder loses its final slash; cancelling changes nothing.
    ChooserResponder r;
    ScopedModalResponder scope(&r);
    edit->defaultDir = QStringLiteral("/home/someone");
    edit->caption = QStringLiteral("Output folder");
    r.answer = QStringLiteral("/chosen/dir/");
    // Drops the signals of the steps above, so that the count of 1 belongs to the chosen folder.
    changed.clear();
    edit->browseButton()->click();
    EXPECT_EQ(r.startDir, QStringLiteral("/home/someone"));
    EXPECT_EQ(r.caption, QStringLiteral("Output folder"));
    EXPECT_TRUE(r.options.testFlag(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(r.options.testFlag(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(edit->dir(), QStringLiteral("/chosen/dir"));
    EXPECT_EQ(changed.count(), 1);
    // Cancels the second dialog. It starts in the folder chosen before, as the default applies
    // only while none is set.
    r.answer.clear();
    edit->browseButton()->click();
    EXPECT_EQ(r.startDir, QStringLiteral("/chosen/dir"));
    EXPECT_EQ(edit->dir(), QStringLiteral("/chosen/dir"));
    EXPECT_EQ(changed.count(), 1);
}

// Empty fields are collected under one heading by their tool tips, and folders that cannot be made
// are named by path. Folders that can be made are created without a message.
TEST(FormFolderFields, CheckDirsNamesMissingFoldersAndCreatesTheRest)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    Touch(tmp.filePath(QStringLiteral("plain")));
    // A plain file stands where the parent folder would have to be, so creating this folder must
    // fail whatever rights the test runs with.
    const QString blocked = tmp.filePath(QStringLiteral("plain/P"));

    DirEdit a, b, p, created, disabled;
    a.setToolTip(QStringLiteral("A"));
    b.setToolTip(QStringLiteral("B"));
    p.setDir(blocked);
    created.setDir(tmp.filePath(QStringLiteral("new/deep/folder")));
    // Left empty on purpose: a disabled field is not asked for.
    disabled.setEditEnabled(false);
    EXPECT_EQ(DirEdit::checkDirs({&a, &b, &p, &created, &disabled}),
              QStringLiteral("Please specify the following folders:\n* A\n* B\n\n\nThe folder: ") + blocked +
                  QStringLiteral("\ndoes not exist and Dovrin has failed to create it.\n\n"
                                 "Please specify a valid folder."));
    // The missing parents are created along with the last folder.
    EXPECT_TRUE(QDir(tmp.filePath(QStringLiteral("new/deep/folder"))).exists());

    // A single field gets the singular wording.
    EXPECT_EQ(DirEdit::checkDir(&a), QStringLiteral("Please specify the following folder:\n* A"));
    // An empty result means that nothing stands in the way.
    EXPECT_EQ(DirEdit::checkDirs({&created, &disabled}), QString());
    DirEdit p2;
    p2.setDir(tmp.filePath(QStringLiteral("plain/Q")));
    // Two failed folders get a list and the plural wording.
    EXPECT_EQ(DirEdit::checkDirs({&p, &p2}),
              QStringLiteral("The following folders:\n* ") + blocked + QStringLiteral("\n* ") +
                  tmp.filePath(QStringLiteral("plain/Q")) +
                  QStringLiteral("\ndo not exist and Dovrin has failed to create them.\n\n"
                                 "Please specify valid directories."));
}

TEST(FormFolderFields, FileNameFieldShowsNamesWithoutTheListedExtension)
{
    // The program's stylist colours the label: red for the empty text, blue
    // for a custom one.
    if (!ApplicationStylist::instance())
        new ApplicationStylist(qApp);
    FileNameEditWithPopup f;
    f.resize(180, 22);
    f.show();
    f.extension = QStringLiteral("dnp");
    f.setEmptyText(QStringLiteral("profile not ready"));
    EXPECT_EQ(f.fileNameLabel()->text(), QStringLiteral("profile not ready"));
    EXPECT_TRUE(f.fileNameLabel()->styleSheet().contains(QStringLiteral("rgb(255,0,0)")));
    formtest::Dump(&f, "file_name_empty");
    const struct {
        const char* path;
        bool modified;
        const char* text;
        const char* tip;
    } cases[] = {
        {"/p/Canon.dnp", false, "Canon", "/p/Canon"},
        {"/p/photo.JPG", false, "photo", "/p/photo.JPG"},
        {"/p/Canon.EOS.dnp", false, "Canon", "/p/Canon.EOS"},
        {"/p/Canon.DNP", true, "Canon *", "/p/Canon *"},
        {"/p/photo.JPG", true, "photo *", "/p/photo.JPG *"},
    };
    for (const auto& c : cases) {
        f.setFileName(QString::fromLatin1(c.path), false, c.modified);
        EXPECT_EQ(f.fileNameLabel()->text(), QString::fromLatin1(c.text)) << c.path;
        EXPECT_EQ(f.fileNameLabel()->toolTip(), QString::fromLatin1(c.tip)) << c.path;
    }
    f.setCustomText(QStringLiteral("Auto Profile"), QStringLiteral("built from the image"));
    EXPECT_TRUE(f.isCustom());
    EXPECT_EQ(f.fileNameLabel()->text(), QStringLiteral("Auto Profile"));
    EXPECT_TRUE(f.fileNameLabel()->styleSheet().contains(QStringLiteral("rgb(0,0,255)")));
    f.setNavigateButtonIcon(QStringLiteral("064x064.png"));
    formtest::Dump(&f, "file_name_custom");
    // An empty name ends the custom text and brings back the text for an empty field.
    f.setFileName(QString(), true, false);
    EXPECT_EQ(f.fileNameLabel()->text(), QStringLiteral("profile not ready"));
    EXPECT_EQ(f.navigateButton()->objectName(), QStringLiteral("navigateButton"));
    EXPECT_EQ(f.navigateButton()->size(), QSize(20, 20));

    // Without an extension nothing is cut from the name.
    FileNameEditWithPopup any;
    any.setFileName(QStringLiteral("/p/file"), false, false);
    EXPECT_EQ(any.fileNameLabel()->text(), QStringLiteral("file"));
}

// Follows a pick from the menu alone to the field that opens it. The manager lists folders and the
// files that match its pattern, and hands out full paths.
TEST(FormFolderFields, FolderMenusListFoldersFirstAndReportThePick)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QDir root(tmp.path());
    root.mkpath(QStringLiteral("zsub/inner"));
    root.mkpath(QStringLiteral("empty"));
    // Holds a file, but none that the pattern lists, so it should be treated like an empty folder.
    root.mkpath(QStringLiteral("Textonly"));
    Touch(tmp.filePath(QStringLiteral("b.dnp")));
    Touch(tmp.filePath(QStringLiteral("A.dnp")));
    Touch(tmp.filePath(QStringLiteral("note.txt")));
    Touch(tmp.filePath(QStringLiteral("Textonly/n.txt")));
    Touch(tmp.filePath(QStringLiteral("zsub/c.x.dnp")));

    FolderMenuManager manager(QStringLiteral("*.dnp"), tmp.path());
    QMenu menu;
    manager.fillMenu(tmp.path(), &menu);
    // Folders come before files, and capitals sort before small letters, so Textonly precedes
    // empty. The extension is cut from the file names, and note.txt is left out.
    EXPECT_EQ(Texts(menu), (QStringList{QStringLiteral("Textonly"), QStringLiteral("empty"), QStringLiteral("zsub"),
                                         QStringLiteral("A"), QStringLiteral("b")}));
    // Folders with neither a subfolder nor a listed file remain as entries but get no submenu.
    EXPECT_EQ(Find(menu, QStringLiteral("empty"))->menu(), nullptr);
    EXPECT_EQ(Find(menu, QStringLiteral("Textonly"))->menu(), nullptr);
    QMenu* sub = Find(menu, QStringLiteral("zsub"))->menu();
    ASSERT_NE(sub, nullptr);
    // A submenu stays empty until it is about to be shown. The signal is sent by hand here, which
    // fills it without opening a menu.
    EXPECT_TRUE(sub->actions().isEmpty());
    emit sub->aboutToShow();
    // Only the last extension is cut, so c.x.dnp is listed as c.x.
    EXPECT_EQ(Texts(*sub), (QStringList{QStringLiteral("inner"), QStringLiteral("c.x")}));
    emit sub->aboutToShow(); // filled once
    EXPECT_EQ(sub->actions().size(), 2);

    QSignalSpy picked(&manager, &FolderMenuManager::fileSelected);
    Find(*sub, QStringLiteral("c.x"))->trigger();
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked[0][0].toString(), QDir(tmp.path()).absoluteFilePath(QStringLiteral("zsub/c.x.dnp")));
    // An entry for a folder is not a file, so triggering it reports nothing.
    Find(menu, QStringLiteral("empty"))->trigger();
    EXPECT_EQ(picked.count(), 1);

    QMenu none;
    // A folder that does not exist adds no entries.
    manager.fillMenu(tmp.filePath(QStringLiteral("missing")), &none);
    EXPECT_TRUE(none.actions().isEmpty());

    // Through the field: the owner names the folder, the pick is forwarded.
    FileNameEditWithPopup field;
    field.extension = QStringLiteral("dnp");
    field.noFilesMessage = QStringLiteral("No profiles in %1");
    QString folder = tmp.path();
    // The signal passes the folder by reference, and the owner writes its choice into it. The
    // variable is captured by reference as well, so the new folder assigned further down is used
    // at the next click.
    QObject::connect(&field, &FileNameEditWithPopup::beforeShowMenu, [&folder](QString& f) { f = folder; });
    ChooserResponder r;
    ScopedModalResponder scope(&r);
    r.pick = QStringLiteral("A");
    QSignalSpy fieldPicked(&field, &FileNameEditWithPopup::fileSelected);
    field.navigateButton()->click();
    // The same five entries as in the menu filled directly above.
    EXPECT_EQ(r.shownMenu.size(), 5);
    ASSERT_EQ(fieldPicked.count(), 1);
    EXPECT_EQ(fieldPicked[0][0].toString(), QDir(tmp.path()).absoluteFilePath(QStringLiteral("A.dnp")));

    // A folder without listed files shows the no-files tip at once.
    folder = tmp.filePath(QStringLiteral("Textonly"));
    ToolTipWatcher watcher;
    field.navigateButton()->installEventFilter(&watcher);
    // Cleared so that an empty list proves that no menu was opened by the next click.
    r.shownMenu.clear();
    field.navigateButton()->click();
    EXPECT_TRUE(r.shownMenu.isEmpty());
    // The folder replaces %1 in the message, written with the platform's own separators.
    EXPECT_EQ(watcher.seen, QStringList{QStringLiteral("No profiles in ") + QDir::toNativeSeparators(folder)});
    // The tip is set just for this event, so hovering over the button later does not repeat it.
    EXPECT_EQ(field.navigateButton()->toolTip(), QString());
}
