// Help (F1) in the main window: the help document goes to the desktop's
// opener; when nothing can open it, an error box says so and why, as for a
// missing document; when it opens, nothing is shown.
#include "app/MainWindowTestKit.h"

#include "shell/MainMenu.h"
#include "shell/SystemSetup.h"
#include "widgets/RichText.h"

#include <QDesktopServices>
#include <QFile>
#include <QTest>
#include <QUrl>

namespace {

// Stands in for the desktop's handler of local files.
class FileOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class HelpFileTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        gHelpFilePath = folder.path() + "/Dovrin.pdf";
        QFile file(gHelpFilePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        file.close();
        gHelpFilePresent = true;
        open();
        window->updateControlsState();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(window->mainMenu->helpAction->isVisible());
    }

    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        gHelpFilePath.clear();
        MainWindowTest::TearDown();
    }

    void pressF1() { QTest::keyClick(window.get(), Qt::Key_F1); }

    FileOpener opener;
};

TEST_F(HelpFileTest, NothingToOpenTheDocumentIsReported)
{
    // A handler the desktop services cannot call: the document is not opened.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "noSuchSlot");
    pressF1();
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(responder.last().headline, "Error");
    const QString text = responder.last().text;
    EXPECT_TRUE(text.contains("could not open the help file")) << qPrintable(text);
    EXPECT_TRUE(text.contains(gHelpFilePath.section('/', -1))) << qPrintable(text);
    EXPECT_TRUE(text.contains("No application to show PDF documents")) << qPrintable(text);
    EXPECT_EQ(UnopenedHelpText(gHelpFilePath).section('\n', 1, 1), " " + gHelpFilePath);
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(HelpFileTest, AnOpenedDocumentGivesNoBox)
{
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    pressF1();
    EXPECT_TRUE(responder.boxes.isEmpty()) << qPrintable(responder.last().text);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl::fromLocalFile(gHelpFilePath));
}

TEST_F(HelpFileTest, AMissingDocumentIsStillReportedAsMissing)
{
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    QFile::remove(gHelpFilePath);
    gHelpFilePresent = false;
    window->updateControlsState();
    // Without the document Help is not offered; asked from elsewhere (a
    // dialog's help key) it tells that the document is missing.
    EXPECT_FALSE(window->mainMenu->helpAction->isVisible());
    OpenHelpFile();
    ASSERT_EQ(responder.boxes.size(), 1);
    EXPECT_EQ(responder.last().text, ToRichText(MissingHelpText(gHelpFilePath)));
    EXPECT_TRUE(opener.opened.isEmpty());
}

}  // namespace

#include "help_file_opening.moc"
