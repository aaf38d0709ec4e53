// Every message that sends the user to the preferences names the way the
// real menu bar has: the menu and entry texts as the main window's menu bar
// shows them, then a page and a field that the preferences dialog really
// has. The messages are taken from the real window, the add-tasks and
// preferences dialogs, the boxes the program shows and a task's set-up; and
// no user text in the program's sources writes such a way out by hand.
#include "shell/AppGlobals.h"
#include "app/DesktopSession.h"
#include "shell/DovrinOptions.h"
#include "app/FiltrationTaskEditorForm.h"
#include "shell/MainMenu.h"
#include "shell/ShellTestEnv.h"
#include "shell/StartupRequest.h"
#include "shell/SystemSetup.h"
#include "dialogs/AddTasksDialog.h"
#include "dialogs/OptionsDialog.h"
#include "editor/ProfilePage.h"
#include "queue/QueueManager.h"
#include "queue/QueueTestUtil.h"
#include "tasks/QueueTask.h"
#include "tasks/SwapManager.h"
#include "widgets/FileNameEditWithPopup.h"

#include <QDirIterator>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// A menu text as the bar shows it: without mnemonic marks and the dots of
// an entry that opens a dialog.
QString Shown(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// One line of text, whatever the wrapping or markup of the message.
QString Flat(const QString& text)
{
    QString plain = text;
    if (Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setHtml(text);
        plain = document.toPlainText();
    }
    return plain.simplified();
}

struct Message {
    QString origin;
    QString text;
};

class PreferencesMenuPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.dir.isValid());
        scoped = std::make_unique<ScopedModalResponder>(&responder);
        gOptions = new DovrinOptions;
        InitSystemData();
        image = env.root + "/scene.png";
        ASSERT_TRUE(WriteNoisyPng(image, 320, 240, 8.0, 5));
        window = OpenDesktop(BuildStartupRequest({image}));
        ASSERT_NE(window, nullptr);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        responder.answer = QMessageBox::Discard;
        CloseDesktop(window);
        DoneSystemData();
        delete gOptions;
        gOptions = nullptr;
        scoped.reset();
    }

    // The way to the preferences in the real menu bar: the bar menu that
    // holds the entry whose command opens them, then the entry.
    QString barPath() const
    {
        MainMenu* bar = window->mainMenu;
        for (QMenu* menu : bar->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            if (menu->actions().contains(bar->preferencesAction) && bar->actions().contains(menu->menuAction()))
                return Shown(menu->title()) + QStringLiteral(" > ") + Shown(bar->preferencesAction->text());
        return QString();
    }

    static void addEditMessages(QWidget* root, const QString& origin, QList<Message>& messages)
    {
        for (FileNameEditWithPopup* edit : root->findChildren<FileNameEditWithPopup*>())
            if (!edit->noFilesMessage.isEmpty())
                messages << Message{origin + "/" + edit->objectName(), edit->noFilesMessage};
    }

    ShellTestEnv env;
    QueueResponder responder;
    std::unique_ptr<ScopedModalResponder> scoped;
    FiltrationTaskEditorForm* window = nullptr;
    QString image;
};

TEST_F(PreferencesMenuPath, EveryMessageNamesTheWayTheMenuBarHas)
{
    const QString path = barPath();
    ASSERT_FALSE(path.isEmpty()) << "no menu of the bar holds the preferences entry";

    // The pages of the real dialog and the field labels on each.
    OptionsDialog options(window);
    QMap<QString, QStringList> fields;
    for (int i = 0; i < options.optionsPageControl->count(); ++i) {
        QStringList labels;
        for (QLabel* label : options.optionsPageControl->widget(i)->findChildren<QLabel*>())
            labels << label->text().remove(QLatin1Char('&')).remove(QRegularExpression(":$"));
        fields.insert(options.optionsPageControl->tabText(i).remove(QLatin1Char('&')), labels);
    }

    QList<Message> messages;
    // The folder fields of the editor pages and the queue tab...
    addEditMessages(window, "main window", messages);
    // ...of the add-tasks dialog and of the preferences themselves.
    {
        AddTasksDialog add(window);
        addEditMessages(&add, "add tasks", messages);
    }
    addEditMessages(&options, "preferences", messages);
    // The box of a failed swap names the temporary folder.
    emit gSwapManager->errorDetected(image, false, false, false);
    // Smart Profile with an empty matching folder names the matching page.
    QTemporaryDir emptyFolder;
    gOptions->matchingFolder = emptyFolder.path();
    gOptions->matchFromImageFolder = false;
    window->ui.profilePage->smartProfile();
    for (const RecordedBox& box : responder.boxes)
        messages << Message{"box " + box.headline, box.headline + " " + box.text};
    // A task whose default profile and preset cannot be loaded.
    gOptions->defaultProfileMethod = 3;
    gOptions->defaultProfile = env.root + "/none.dnp";
    gOptions->defaultPresetMethod = 1;
    gOptions->defaultPreset = env.root + "/none.dfp";
    {
        QueueTask task;
        QueueTaskInitError error;
        EXPECT_NE(task.Init(image, InitTaskParams(), false, true, false, &error), 0);
        messages << Message{"task defaults", error.message};
    }

    // The profile and preset fields of the pages, the queue tab, the
    // add-tasks dialog and the preferences, the swap and matching boxes and
    // the task's two defaults: every one of them points to the preferences.
    int pointing = 0;
    for (const Message& m : messages) {
        const QString text = Flat(m.text);
        if (!text.contains(QStringLiteral("Preferences")))
            continue;
        ++pointing;
        const QString lead = QStringLiteral("menu ") + path;
        const qsizetype at = text.indexOf(lead);
        ASSERT_GE(at, 0) << qPrintable(m.origin) << ": " << qPrintable(text) << "\n  the bar has: " << qPrintable(path);
        // What follows the dialog's entry: its page, then a field there.
        QString rest = text.mid(at + lead.size());
        rest = rest.left(rest.indexOf(QLatin1Char(')')) >= 0 ? rest.indexOf(QLatin1Char(')')) : rest.size());
        while (rest.endsWith(QLatin1Char('.')) || rest.endsWith(QLatin1Char(' ')))
            rest.chop(1);
        if (rest.isEmpty())
            continue;
        ASSERT_TRUE(rest.startsWith(QStringLiteral(" > "))) << qPrintable(m.origin) << ": " << qPrintable(text);
        const QStringList steps = rest.mid(3).split(QStringLiteral(" > "));
        ASSERT_TRUE(fields.contains(steps[0])) << qPrintable(m.origin) << ": no page " << qPrintable(steps[0]);
        if (steps.size() > 1) {
            EXPECT_TRUE(fields[steps[0]].contains(steps[1]))
                << qPrintable(m.origin) << ": no field " << qPrintable(steps[1]) << " on " << qPrintable(steps[0]);
        }
        EXPECT_LE(steps.size(), 2) << qPrintable(m.origin);
    }
    EXPECT_GE(pointing, 11) << "messages pointing to the preferences: " << pointing;
}

// No user text in the program writes a way to the preferences by hand: the
// one place that composes it from the menu's texts is the only one.
TEST(PreferencesMenuPathSources, NoMessageWritesTheWayOut)
{
    const QRegularExpression handWritten(
        QStringLiteral(R"re("[^"\n]*(menu Dovrin|Dovrin >|Dovrin Preferences|Tools >|> Preferences)[^"\n]*")re"));
    QStringList found;
    QDirIterator files(QStringLiteral(DOVRIN_SOURCE_DIR "/gui"), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        // The composer itself, whose comments show what it makes.
        if (QFileInfo(file.fileName()).baseName() == QStringLiteral("PreferencesPlaces"))
            continue;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
        ++read;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = handWritten.globalMatch(text); match.hasNext();)
            found << file.fileName() + ": " + match.next().captured(0);
    }
    EXPECT_GT(read, 100);
    EXPECT_TRUE(found.isEmpty()) << qPrintable(found.join('\n'));
}

}  // namespace
