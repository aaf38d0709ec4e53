/*
 * Checks the message box helpers, the text conversion behind them and the openers for help files,
 * web pages and mail. Most boxes never appear: a recording responder supplies the answer and keeps
 * what the box would have shown, so a test sets the answer, calls the helper and reads the latest
 * record. One test opens real modal boxes and lets a timer press their buttons from inside the
 * blocking call. URLs are caught by handlers registered with QDesktopServices, so no browser or
 * mail program starts.
 */
#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include "FormTestUtil.h"
#include "support/RecordingModalResponder.h"
#include "widgets/HelpOpeners.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalResponder.h"
#include "widgets/RichText.h"
#include "widgets/WebLinks.h"

namespace {

// A word as wide as the wrap width can hold by itself.
QString WideWord()
{
    QString w;
    const QFontMetrics fm(QApplication::font());
    // The loop ends at the first string that measures more than RichTextWrapWidth(), so the word
    // can never share a line and the table below can expect a break on both sides of it.
    while (fm.horizontalAdvance(w) <= RichTextWrapWidth())
        w += QLatin1Char('W');
    return w;
}

} // namespace

TEST(FormMessageBoxes, RichTextWrapsAndEscapes)
{
    const QString wide = WideWord();
    // The table pins the edge cases: empty input still gets the <nobr> prefix, a leading newline
    // is dropped, a blank line becomes two breaks, and double spaces survive. Around the wide
    // word, each space is replaced by a break instead of being kept next to it.
    const struct {
        QString in, out;
    } cases[] = {
        {QString(), QStringLiteral("<nobr>")},
        {QStringLiteral("\nHello"), QStringLiteral("<nobr>Hello")},
        {QStringLiteral("One\n\nTwo"), QStringLiteral("<nobr>One<br><br>Two")},
        {QStringLiteral("a  b"), QStringLiteral("<nobr>a  b")},
        {QStringLiteral("a ") + wide + QStringLiteral(" b"),
         QStringLiteral("<nobr>a<br>") + wide + QStringLiteral("<br>b")},
        {QStringLiteral("Cannot open R&D <draft>.jpg"), QStringLiteral("<nobr>Cannot open R&amp;D &lt;draft&gt;.jpg")},
        {QStringLiteral("<b>bold</b>\n\"x\""), QStringLiteral("<nobr>&lt;b&gt;bold&lt;/b&gt;<br>&quot;x&quot;")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToRichText(c.in), c.out) << c.in.toStdString();

    // A long message breaks into lines that each fit the wrap width, and
    // words are measured as typed, not as escaped.
    QString longText;
    // The ampersand matters: "R&D" is three characters as typed but seven once escaped, so
    // measuring the escaped text would break lines too early.
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("R&D ");
    const QString wrapped = ToRichText(longText.trimmed());
    // Skips the six characters of "<nobr>", which would otherwise be measured as part of the first
    // line.
    const QStringList lines = wrapped.mid(6).split(QStringLiteral("<br>"));
    ASSERT_GT(lines.size(), 1);
    const QFontMetrics fm(QApplication::font());
    for (QString line : lines) {
        // Undoes the one escape this text can contain, so the width is that of the visible
        // characters.
        line.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        EXPECT_LE(fm.horizontalAdvance(line), RichTextWrapWidth());
    }
    QString first = lines.first();
    first.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // Guards the other side of the limit: one more word must not have fitted on the first line, so
    // wrapping that is merely short enough does not pass.
    EXPECT_GT(fm.horizontalAdvance(first + QStringLiteral(" R&D")), RichTextWrapWidth());
}

TEST(FormMessageBoxes, BoxesGoThroughTheResponder)
{
    // Declared before the scope object, so the responder is still alive when the scope is
    // destroyed at the end of the test.
    RecordingModalResponder r;
    ScopedModalResponder scope(&r);

    // The answer must be set before each call that expects a new one, because it stays in force
    // until it is changed; ShowError further down still runs with Ok.
    r.answer = QMessageBox::No;
    EXPECT_EQ(AskYesNo(QStringLiteral("Remove R&D?")), QMessageBox::No);
    EXPECT_EQ(r.last().headline, QStringLiteral("Confirm"));
    EXPECT_EQ(r.last().text, QStringLiteral("<nobr>Remove R&amp;D?"));
    EXPECT_EQ(r.last().buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(r.last().defaultButton, QMessageBox::NoButton);
    // Yes and No have captions of different length, so equal widths show that the buttons are
    // sized together, with 40 as the lower bound.
    EXPECT_GE(r.last().yesWidth, 40);
    EXPECT_EQ(r.last().yesWidth, r.last().noWidth);
    EXPECT_EQ(r.last().iconSize, QSize(64, 64));
    EXPECT_TRUE(r.last().modal);

    r.answer = QMessageBox::Ok;
    // The two bytes C3 A9 are the UTF-8 form of one letter, so the recorded text proves that
    // std::string input is decoded as UTF-8 and not byte by byte.
    EXPECT_EQ(ShowInformation(std::string("Done: caf\xC3\xA9")), QMessageBox::Ok);
    EXPECT_EQ(r.last().headline, QStringLiteral("Information"));
    EXPECT_EQ(r.last().text, QStringLiteral("<nobr>Done: caf\u00e9"));

    ShowError("Disk full");
    EXPECT_EQ(r.last().headline, QStringLiteral("Error"));
    EXPECT_EQ(r.last().buttons, QMessageBox::Ok);

    // The boxes that take a C string leave wrapping to the box.
    const char* longMessage = "Save the changes to the task list before the program quits and loses them for ever?";
    r.answer = QMessageBox::Discard;
    EXPECT_EQ(AskSaveDiscardCancel(longMessage), QMessageBox::Discard);
    // The text arrives unchanged, without the <nobr> prefix. The same message passed twice over as
    // a QString gets breaks, which shows that the two overloads treat text differently.
    EXPECT_EQ(r.last().text, QString::fromUtf8(longMessage));
    EXPECT_EQ(r.last().buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    AskYesNo(QString::fromUtf8(longMessage) + QStringLiteral(" ") + QString::fromUtf8(longMessage));
    EXPECT_TRUE(r.last().text.contains(QStringLiteral("<br>")));

    r.answer = QMessageBox::YesToAll;
    EXPECT_EQ(AskYesYesToAllNo("Overwrite?"), QMessageBox::YesToAll);
    EXPECT_EQ(r.last().buttons, QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No);
    EXPECT_EQ(r.last().yesWidth, r.last().noWidth);

    r.answer = QMessageBox::Retry;
    EXPECT_EQ(AskConfirmation("Retry?", QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry),
              QMessageBox::Retry);
    EXPECT_EQ(r.last().defaultButton, QMessageBox::Retry);

    EXPECT_EQ(ImageTooSmallMessage(40, 40),
              QStringLiteral("Image is too small. It should be at least 40x40 pixels large."));
    ShowImageTooSmall(7, 1200);
    EXPECT_EQ(r.last().headline, QStringLiteral("Information"));
    EXPECT_EQ(r.last().text, QStringLiteral("<nobr>Image is too small. It should be at least 7x1200 pixels large."));
    ShowProfileAreaTooSmall(64, 48);
    EXPECT_EQ(r.last().headline, QStringLiteral("Error"));
    EXPECT_EQ(r.last().text, QStringLiteral("<nobr>Too small area to build a noise profile.<br><br>"
                                     "The selected area should be at least 64x48 pixels large."));
    // Nine calls reached the responder, counting both AskYesNo calls; ImageTooSmallMessage only
    // builds a string and adds no record.
    EXPECT_EQ(r.boxes.size(), 9);
}

TEST(FormMessageBoxes, RealBoxClosedByTimerReturnsTheButtonPressed)
{
    bool seen = false;
    QTimer timer;
    timer.setInterval(20);
    // AskYesNo blocks in the box's own event loop, so the button can only be pressed from a
    // callback running there. The timer repeats every 20 ms and the callback returns early until a
    // message box is the active modal widget. It stops the timer before clicking, so no later tick
    // acts on a closing box.
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer.stop();
        seen = true;
        formtest::Dump(box, "message_box_yes_no");
        EXPECT_EQ(box->button(QMessageBox::Yes)->width(), box->button(QMessageBox::No)->width());
        EXPECT_GE(box->button(QMessageBox::No)->width(), 40);
        box->button(QMessageBox::No)->click();
    });
    timer.start();
    EXPECT_EQ(AskYesNo(QStringLiteral("Delete the file \"R&D <draft>.jpg\" from the task list and from the "
                                      "folder it was loaded from?")),
              QMessageBox::No);
    // Proves that a real box was on screen, which the returned button alone would not show.
    EXPECT_TRUE(seen);

    timer.start();
    seen = false;
    // Without this the first callback would stay connected and look for Yes and No buttons in the
    // error box. Restarting the timer before the swap does no harm, since a timeout is delivered
    // only once an event loop runs, and that happens inside the next call.
    QObject::disconnect(&timer, nullptr, nullptr, nullptr);
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer.stop();
        seen = true;
        formtest::Dump(box, "message_box_error");
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(ShowProfileAreaTooSmall(64, 48), QMessageBox::Ok);
    EXPECT_TRUE(seen);
}

// QDesktopServices calls the handler by its name, so handle must be a slot known to the
// meta-object system. As the class is defined in a .cpp file, the .moc include at the end is
// needed too.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void handle(const QUrl& url) { urls << url; }
};

TEST(FormMessageBoxes, HelpOpenersHandOverFileWebAndMailUrls)
{
    UrlCatcher catcher;
    for (const char* scheme : {"file", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "handle");
    OpenReadMe();
    OpenWhatsNew();
    OpenHomePage();
    OpenHowToPage();
    OpenProfilingHelpPage();
    OpenBugReportPage();
    OpenForum();
    OpenSupportEmail();
    // The handlers are removed before the first ASSERT, which would leave the function at once on
    // failure and keep a destroyed catcher registered for later tests.
    for (const char* scheme : {"file", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));

    ASSERT_EQ(catcher.urls.size(), 8);
    const QString resources = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/dovrin"));
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(resources + QStringLiteral("/ReadMe.txt")));
    EXPECT_EQ(catcher.urls[1], QUrl::fromLocalFile(resources + QStringLiteral("/WhatsNew.txt")));
    const QString suffix = QString::fromLatin1(WebLinkSuffix());
    EXPECT_TRUE(suffix.startsWith(QLatin1Char('?')));
    const char* pages[] = {"/index.html", "/howto.html", "/profiling.html", "/brf.html"};
    // The URLs arrive in call order: 0 and 1 are the local files, 2 to 5 the web pages, 6 the
    // forum and 7 the mail address. Only the four pages carry the suffix.
    for (int i = 0; i < 4; ++i) {
        const QUrl& url = catcher.urls[2 + i];
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_EQ(url.toString(), QString::fromLatin1(ProductWebAddress) + QString::fromLatin1(pages[i]) + suffix);
    }
    EXPECT_EQ(catcher.urls[6].toString(), QString::fromLatin1(ForumWebAddress));
    EXPECT_EQ(catcher.urls[7].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(catcher.urls[7].path(), QString::fromLatin1(SupportEmailAddress));
}

#include "form_message_boxes.moc"
