// The about box: its fixed size, version and build texts, the two links
// (captured through the desktop services) and the keys that close it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "shell/AppResources.h"
#include "core/text/Version.h"
#include "dialogs/AboutDialog.h"
#include "widgets/WebLinks.h"

namespace {

// Qt calls the slot by its name, so the class needs Q_OBJECT and the .moc include at the end of
// the file.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

class AboutDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterResourceBlocks();
        // Qt keeps a pointer to the catcher, so TearDown must remove the handler before the
        // fixture's member is destroyed. While it is set, a click on an https link is recorded and
        // no browser starts.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler("https"); }
    UrlCatcher catcher;
};

TEST_F(AboutDialogTest, FixedSizeVersionAndBuild)
{
    AboutDialog dialog(nullptr, 0, 0);
    EXPECT_EQ(dialog.size(), QSize(272, 556));
    // Equal minimum and maximum sizes are what keep the user from resizing the box.
    EXPECT_EQ(dialog.minimumSize(), QSize(272, 556));
    EXPECT_EQ(dialog.maximumSize(), QSize(272, 556));
    EXPECT_EQ(dialog.windowType(), Qt::SplashScreen);
    const QString version = QString::fromLatin1(Dovrin::VersionString);
    EXPECT_EQ(dialog.productNameLabel->text(), "Dovrin");
    EXPECT_EQ(dialog.productVersionLabel->text(), "Version: " + version + "  (64-bit)");
    EXPECT_EQ(dialog.toolTip(), "Build " + version + ".0, 64-bit");
    EXPECT_EQ(dialog.copyrightLabel->text(), QString::fromUtf8(Dovrin::CopyrightLine));
    EXPECT_EQ(dialog.copyrightLabel->toolTip(), QString::fromLatin1(ProductWebAddress));
    EXPECT_EQ(dialog.howToUseLabel->text(), "How to use Dovrin");
    EXPECT_EQ(dialog.howToUseLabel->toolTip(), "Quick start guide");
    EXPECT_EQ(dialog.okButton->toolTip(), "Continue");
    EXPECT_FALSE(dialog.logoLabel->pixmap().isNull());
}

TEST_F(AboutDialogTest, LinksOpenTheirPagesAndLeaveTheBoxOpen)
{
    AboutDialog dialog(nullptr);
    dialog.show();
    // The clicks need a window that is really on screen, so the test ends here if it is not
    // exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.copyrightLabel, Qt::LeftButton);
    QTest::mouseClick(dialog.howToUseLabel, Qt::LeftButton);
    ASSERT_EQ(catcher.urls.size(), 2);
    const QString home = QString::fromLatin1(ProductWebAddress);
    EXPECT_TRUE(catcher.urls[0].toString().startsWith(home + "/index.html")) << catcher.urls[0].toString().toStdString();
    EXPECT_TRUE(catcher.urls[1].toString().startsWith(home + "/howto.html")) << catcher.urls[1].toString().toStdString();
    EXPECT_TRUE(dialog.isVisible());
    // QDialog::Rejected is also 0, so only together with the visibility check does this show that
    // the box was not closed.
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(AboutDialogTest, EscapeRejectsAndOkAccepts)
{
    AboutDialog dialog(nullptr);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    // A new dialog has this result as well, so the hidden window above is the real proof that
    // Escape worked.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // The same dialog is shown again, so OK has to replace the earlier rejection with Accepted.
    dialog.show();
    dialog.okButton->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace

#include "about_dialog.moc"
