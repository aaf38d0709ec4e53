/*
 * Builds the addresses of local help files, web pages, the forum and support mail, and passes them
 * to the desktop. Local files are found through ResourcesFolder, and the product pages go through
 * OpenWebPage.
 */
#include "widgets/HelpOpeners.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include "widgets/WebLinks.h"

// cleanPath folds the ".." textually, so /opt/x/bin leads to a folder under /opt/x/share. It does
// not check that the folder exists.
QString ResourcesFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/dovrin"));
}

void OpenReadMe() { QDesktopServices::openUrl(QUrl::fromLocalFile(ResourcesFolder() + QStringLiteral("/ReadMe.txt"))); }

void OpenWhatsNew()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(ResourcesFolder() + QStringLiteral("/WhatsNew.txt")));
}

void OpenWebPage(const QString& path)
{
    // The path is joined as it is, so it must bring its own leading slash.
    QDesktopServices::openUrl(
        QUrl(QString::fromLatin1(ProductWebAddress) + path + QString::fromLatin1(WebLinkSuffix())));
}

void OpenHomePage() { OpenWebPage(QStringLiteral("/index.html")); }

void OpenHowToPage() { OpenWebPage(QStringLiteral("/howto.html")); }

void OpenProfilingHelpPage() { OpenWebPage(QStringLiteral("/profiling.html")); }

void OpenBugReportPage() { OpenWebPage(QStringLiteral("/brf.html")); }

void OpenForum() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(ForumWebAddress))); }

void OpenSupportEmail()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(SupportEmailAddress)));
}
