/*
 * Checks the application style and the free functions used for icons, colours, labels, paths,
 * buttons and table headers. Style tests that need a stylist share one, which installs the style
 * when it is first built, so a QApplication must exist by then. The widgets here are never shown;
 * sizes and visibility are set by hand and the functions are called directly. Expected text widths
 * are measured with the font that the checked function works with.
 */
#include "widgets/AlphaBasedDisabledMacStyle.h"
#include "widgets/ApplicationStylist.h"
#include "widgets/GuiHelpers.h"
#include "widgets/Rounding.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTableView>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Built at the first call and kept for the whole run, so tests can come in any order and find the
// same stylist.
ApplicationStylist* Stylist()
{
    static ApplicationStylist* stylist = new ApplicationStylist(qApp);
    return stylist;
}

// One pixel per case: opaque red for the grey conversion, white at alpha 200 for the halving, and
// alpha 1, whose half rounds down to 0.
QImage ThreePixels()
{
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(255, 255, 255, 200));
    image.setPixel(2, 0, qRgba(90, 40, 200, 1));
    return image;
}

} // namespace

TEST(ViewerStyle, StylistInstallsTheStyleOverFusion)
{
    Stylist();
    auto* style = qobject_cast<AlphaBasedDisabledMacStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_TRUE(Stylist()->isNativeStyle());
    EXPECT_EQ(ApplicationStylist::instance(), Stylist());
}

TEST(ViewerStyle, DisabledIconsTurnGreyAtHalfOpacity)
{
    const QImage grey = AlphaBasedDisabledMacStyle::DisabledIconImage(ThreePixels());
    // Red turns to 0.299 * 255 = 76; qGray() would give 87 with its coarser weights. Alpha is
    // halved downwards: 255 to 127 and 200 to 100.
    EXPECT_EQ(grey.pixel(0, 0), qRgba(76, 76, 76, 127));
    EXPECT_EQ(grey.pixel(1, 0), qRgba(255, 255, 255, 100));
    EXPECT_EQ(qAlpha(grey.pixel(2, 0)), 0);

    // Through the style's icon interface, for a pixmap of a fully opaque and a
    // fully transparent pixel (premultiplied storage keeps both exact).
    AlphaBasedDisabledMacStyle style;
    QImage two(2, 1, QImage::Format_ARGB32);
    two.setPixel(0, 0, qRgba(255, 0, 0, 255));
    two.setPixel(1, 0, qRgba(0, 0, 0, 0));
    // pixel() returns the stored value, and in premultiplied storage 76 would read as 76 * 127 /
    // 255, about 38. Converting to plain ARGB32 restores the colour before the comparison.
    const QImage out = style.generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(two), nullptr)
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(out.pixel(0, 0), qRgba(76, 76, 76, 127));
    EXPECT_EQ(qAlpha(out.pixel(1, 0)), 0);
}

TEST(ViewerStyle, OtherIconModesAsFusion)
{
    AlphaBasedDisabledMacStyle style;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPixmap source = QPixmap::fromImage(ThreePixels());
    // Selected icons are tinted with the highlight colour of the option's palette, so both styles
    // must get the same option to be comparable.
    QStyleOption option;
    option.palette = QApplication::palette();
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected}) {
        const QImage ours = style.generatedIconPixmap(mode, source, &option).toImage();
        const QImage theirs = fusion->generatedIconPixmap(mode, source, &option).toImage();
        EXPECT_EQ(ours, theirs) << "mode " << int(mode);
    }
}

TEST(ViewerStyle, ColoursFromTheWindowBrush)
{
    QPalette palette;
    palette.setBrush(QPalette::Window, QBrush(QColor(237, 237, 237)));
    ApplicationStylist* s = Stylist();
    // These colours follow from the given palette, not the application's: 189 is about four fifths
    // of the window level 237, and 118 is half of it.
    EXPECT_EQ(s->equalizerGridColor(palette), QColor(189, 189, 189));
    EXPECT_EQ(s->equalizerLabelColor(palette), QColor(118, 118, 118));
    EXPECT_EQ(s->equalizerMarkerColor(palette), QColor(118, 118, 118));
    EXPECT_EQ(s->viewBackgroundColor(palette), QColor(237, 237, 237));
    EXPECT_EQ(s->imageBackdropLevel(), 255);
    EXPECT_EQ(s->toolbarSeparatorHeight(), 22);

    QPalette link;
    s->fillLinkPalette(link);
    EXPECT_EQ(link.color(QPalette::Active, QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_EQ(link.color(QPalette::Disabled, QPalette::WindowText), QColor(118, 116, 108));
}

TEST(ViewerStyle, FileNameLabelsAndHighlights)
{
    ApplicationStylist* s = Stylist();
    QLabel label;
    s->styleFileNameLabel(&label, true, true);
    EXPECT_EQ(label.styleSheet(), QStringLiteral("QLabel { color: rgb(0,0,255); }"));
    s->styleFileNameLabel(&label, false, true);
    EXPECT_EQ(label.styleSheet(), QStringLiteral("QLabel { color: rgb(255,0,0); }"));
    s->styleFileNameLabel(&label, false, false);
    EXPECT_TRUE(label.styleSheet().startsWith(QStringLiteral("QLabel { color: rgb(")));

    s->setLabelHighlighted(&label, true);
    // The style sheet left by the calls above has to go, since it would take precedence over the
    // palette that carries the highlight. Switching off later just stops the background fill; the
    // palette keeps its colour.
    EXPECT_TRUE(label.styleSheet().isEmpty());
    EXPECT_TRUE(label.autoFillBackground());
    s->setLabelHighlighted(&label, false);
    EXPECT_FALSE(label.autoFillBackground());
    EXPECT_EQ(label.palette().color(QPalette::Window), QColor(255, 221, 80));
}

TEST(GuiHelpers, RoundingHelpers)
{
    EXPECT_EQ(RoundHalfAway(12.5), 13);
    EXPECT_EQ(RoundHalfAway(-12.5), -13);
    EXPECT_EQ(RoundHalfAway(-0.4), 0);
    EXPECT_EQ(RoundHalfUp(12.5), 13);
    // The two functions part on negative halves: away from zero gives -13, while rounding up is
    // floor(-12.5 + 0.5) = -12. -12.6 is no tie and goes to -13.
    EXPECT_EQ(RoundHalfUp(-12.5), -12);
    EXPECT_EQ(RoundHalfUp(-12.6), -13);
}

TEST(GuiHelpers, ProgressIconPaths)
{
    // Frames count down as work advances, from 15 at 0.0 through 07 at 0.5 to 00, which is reached
    // before the end: 0.97 and 1.0 share it. Negative values are not progress but select fixed
    // icons, and -3 gives an empty path.
    struct Case {
        double fraction;
        const char* path;
    } cases[] = {
        {0.5, ":/new/prefix1/Busy07.png"},      {0.0, ":/new/prefix1/Busy15.png"},
        {0.97, ":/new/prefix1/Busy00.png"},     {1.0, ":/new/prefix1/Busy00.png"},
        {0.2, ":/new/prefix1/Busy12.png"},      {-1.0, ":/new/prefix1/Busy_hole.png"},
        {-2.0, ":/new/prefix1/Busy_hole_start.png"}, {-3.0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressIconPath(QStringLiteral("Busy"), c.fraction), QString::fromLatin1(c.path)) << c.fraction;
}

TEST(GuiHelpers, ButtonsInARow)
{
    QWidget container;
    // Created in the order C, A, B but placed left to right as A, B, C: the row must follow the
    // positions, not the child order.
    QPushButton c(QStringLiteral("C"), &container), a(QStringLiteral("A"), &container),
        b(QStringLiteral("B"), &container), hidden(QStringLiteral("H"), &container);
    a.move(0, 5);
    b.move(50, 5);
    c.move(100, 5);
    // The container is never shown, so isVisible() is false for each button; the explicit hide()
    // is what sets this one apart.
    hidden.hide();
    ArrangePushButtonsInRow(&container, 80);
    // Each button takes 80 plus a gap of 4. The gap after the last one counts too: 3 * 84 = 252.
    EXPECT_EQ(a.geometry().x(), 0);
    EXPECT_EQ(b.geometry().x(), 84);
    EXPECT_EQ(c.geometry().x(), 168);
    EXPECT_EQ(a.width(), 80);
    EXPECT_EQ(a.y(), 5);
    EXPECT_EQ(container.width(), 252);
    // Padded text spreads over the button, the odd space on the right.
    EXPECT_EQ(a.text().trimmed(), QStringLiteral("A"));
    EXPECT_GE(a.text().size(), 2);

    int width = 10;
    MaxPushButtonWidth(&container, width);
    EXPECT_EQ(width, ButtonContentWidth(&a));
}

TEST(GuiHelpers, AverageBrushColour)
{
    QImage texture(2, 1, QImage::Format_RGB32);
    texture.setPixel(0, 0, qRgb(0, 0, 0));
    texture.setPixel(1, 0, qRgb(255, 255, 255));
    // The mean of 0 and 255 is 127.5, rounded up to 128. A brush without a texture gives its own
    // colour.
    EXPECT_EQ(AverageBrushColor(QBrush(texture)), QColor(128, 128, 128));
    EXPECT_EQ(AverageBrushColor(QBrush(Qt::red)), QColor(Qt::red));
}

TEST(GuiHelpers, ElidedPathGivesWayFolderByFolder)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QFontMetrics fm(font);
    const QString path = QStringLiteral("/home/me/Pictures/a.jpg");
    // The folders that give way show as an ellipsis, never as "..", which
    // would read as the parent folder.
    const QString dots(QChar(0x2026));
    const QStringList steps = {path, "/" + dots + "/me/Pictures/a.jpg", "/" + dots + "/Pictures/a.jpg",
                               "/" + dots + "/a.jpg", dots + "/a.jpg", QStringLiteral("a.jpg")};
    for (const QString& step : steps) {
        // Each step gets exactly its own width, too narrow for the longer one before it, so this
        // one must be picked. Folders go from the left, then the leading slash, then the ellipsis
        // itself.
        const QString shown = ElidedPath(path, font, fm.horizontalAdvance(step), false);
        EXPECT_EQ(shown, step);
        EXPECT_FALSE(shown.contains(QStringLiteral(".."))) << qPrintable(shown);
    }
    // Nothing fits: the file name stays whole, or gives way from its tail.
    EXPECT_EQ(ElidedPath(path, font, 1, false), QStringLiteral("a.jpg"));
    // With the last argument true even the file name may be cut: at width 0 just the ellipsis is
    // left.
    EXPECT_EQ(ElidedPath(path, font, 0, true), dots);
    EXPECT_EQ(ElidedPath(QStringLiteral("a.jpg"), font, 1, false), QStringLiteral("a.jpg"));
    const QString tail = ElidedPath(QStringLiteral("longname.jpg"), font, fm.horizontalAdvance("long" + dots), true);
    EXPECT_EQ(tail, "long" + dots);
}

TEST(GuiHelpers, PathLabelsShortenWithAnEllipsis)
{
    QLabel label;
    label.setFont(QFont(QStringLiteral("DejaVu Sans")));
    const QString path = QStringLiteral("/home/user/projects/dovrin/gui/output/harbour at dusk_filtered.jpg");
    const QFontMetrics fm(label.font());
    label.resize(fm.horizontalAdvance(QStringLiteral("/") + QChar(0x2026) + "/output/harbour at dusk_filtered.jpg *") + 12,
                 20);
    SetPathLabel(&label, path, true);
    EXPECT_EQ(label.toolTip(), path + " *");
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("/") + QChar(0x2026) + "/")) << qPrintable(label.text());
    EXPECT_TRUE(label.text().endsWith("harbour at dusk_filtered.jpg *")) << qPrintable(label.text());
    EXPECT_FALSE(label.text().contains(QStringLiteral(".."))) << qPrintable(label.text());
    // A file name too long for the label keeps its start and its suffix.
    label.resize(fm.horizontalAdvance(QStringLiteral("harbour at dusk")) + 8, 20);
    SetPathLabel(&label, path, false);
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("harb"))) << qPrintable(label.text());
    EXPECT_TRUE(label.text().endsWith(QStringLiteral(".jpg"))) << qPrintable(label.text());
    EXPECT_TRUE(label.text().contains(QChar(0x2026))) << qPrintable(label.text());
    EXPECT_LE(fm.horizontalAdvance(label.text()), label.contentsRect().width());
}

TEST(GuiHelpers, PathsLabelsAndStatus)
{
    EXPECT_EQ(StripTrailingSlash(QStringLiteral("/a/b/")), QStringLiteral("/a/b"));
    // A lone slash stays because it is the root; without it the path would be empty. For the same
    // reason a double slash ends as one.
    EXPECT_EQ(StripTrailingSlash(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(StripTrailingSlash(QStringLiteral("//")), QStringLiteral("/"));
    EXPECT_EQ(StripTrailingSlash(QStringLiteral("/a/b")), QStringLiteral("/a/b"));
    EXPECT_EQ(StripTrailingSlash(QString()), QString());

    QLabel label;
    label.resize(400, 20);
    SetPathLabel(&label, QStringLiteral("n/a"), true);
    EXPECT_EQ(label.text(), QStringLiteral("n/a *"));
    EXPECT_EQ(label.toolTip(), QStringLiteral("n/a *"));

    QString icon = QStringLiteral("x"), text = QStringLiteral("y");
    SaveStatusIconAndText(false, true, false, false, 0, icon, text);
    EXPECT_TRUE(icon.isEmpty());
    EXPECT_TRUE(text.isEmpty());
    SaveStatusIconAndText(true, false, false, false, 0, icon, text);
    EXPECT_EQ(icon, QStringLiteral(":/new/prefix1/Saved.png"));
    EXPECT_EQ(text, QStringLiteral("Output image is saved"));
    // This call and the next differ in the number alone: 2 gives SmallAutoSave, 3 gives AutoSave.
    SaveStatusIconAndText(false, true, true, true, 2, icon, text);
    EXPECT_EQ(icon, QStringLiteral(":/new/prefix1/SmallAutoSave.png"));
    SaveStatusIconAndText(false, true, true, true, 3, icon, text);
    EXPECT_EQ(icon, QStringLiteral(":/new/prefix1/AutoSave.png"));

    EXPECT_EQ(ToQString(std::string("caf\xc3\xa9")), QString::fromUtf8("caf\xc3\xa9"));
    // 0 stands for not registered yet. The first call stores a new number; the second finds it set
    // and leaves it, so the type stays the same for the whole run.
    int type = 0;
    RegisterEventTypeOnce(type);
    const int first = type;
    RegisterEventTypeOnce(type);
    EXPECT_GE(first, int(QEvent::User));
    EXPECT_EQ(type, first);
    EXPECT_FALSE(IsCleanStart());
    EXPECT_EQ(EffectiveDialogParent(&label), &label);
    EXPECT_EQ(EffectiveDialogParent(nullptr, true), nullptr);
}

TEST(GuiHelpers, CenterOnScreenAddsTheAreaOrigin)
{
    QWidget w;
    w.resize(100, 60);
    CenterOnScreen(&w);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Example: with 1920 x 1050 available from (0, 30), the window goes to (910, 30 + 495).
    // Without the origin it would sit 30 pixels too high where a panel takes the top.
    EXPECT_EQ(w.pos(), QPoint(area.x() + (area.width() - 100) / 2, area.y() + (area.height() - 60) / 2));
}

TEST(GuiHelpers, HeaderSectionsStretchAndSnapBack)
{
    QStandardItemModel model(1, 3);
    QTableView view;
    view.setModel(&model);
    view.resize(300, 200);
    QHeaderView* header = view.horizontalHeader();
    const QMap<int, int> initial = {{0, 100}, {1, 150}};
    const QMap<int, int> minimum = {{2, 120}};
    FitHeaderSections(&view, header, true, initial, minimum, 2);
    // Worked with a frame of 1: 298 are available and columns 0 and 1 take 250, so column 2 would
    // get 48. It needs 120, and the missing 72 come from column 1, which ends at 78.
    const int available = 300 - 2 * view.frameWidth();
    // 250 taken by the others leaves less than 120: the widest gives way.
    EXPECT_EQ(header->sectionSize(2), 120);
    EXPECT_EQ(header->sectionSize(1), 150 - (120 - (available - 250)));

    // Shrinking column 0 below its minimum of 40 snaps it back.
    header->resizeSection(0, 30);
    // The triple holds the column, its old size and its new size; the old 100 is restored, not
    // some smallest allowed width.
    FitHeaderSections(&view, header, false, {}, minimum, 2, HeaderResize{0, 100, 30});
    EXPECT_EQ(header->sectionSize(0), 100);
}

TEST(GuiHelpers, SeparatorsOnlyBetweenVisibleGroups)
{
    QWidget menu;
    QAction sepStart, a, sep1, sep2, b, hidden, sepEnd;
    for (QAction* s : {&sepStart, &sep1, &sep2, &sepEnd})
        s->setSeparator(true);
    hidden.setVisible(false);
    for (QAction* act : {&sepStart, &a, &sep1, &sep2, &b, &hidden, &sepEnd})
        menu.addAction(act);
    // A separator needs something visible on both sides. sepStart has nothing before it, sepEnd
    // nothing after it, and of the pair between a and b the first stays and the second goes.
    HideRedundantSeparators(&menu);
    EXPECT_FALSE(sepStart.isVisible());
    EXPECT_TRUE(sep1.isVisible());
    EXPECT_FALSE(sep2.isVisible());
    EXPECT_FALSE(sepEnd.isVisible());
}

TEST(GuiHelpers, HeaderColumnsShareWhatTheNeighbourCannotGive)
{
    QStandardItemModel model(1, 4);
    QTableView view;
    view.setModel(&model);
    QHeaderView* header = view.horizontalHeader();
    for (int c = 0; c < 4; ++c)
        header->resizeSection(c, 100);
    // Column 0 gains 150, more than its neighbour's whole width of 100. The loss is spread over
    // the three others, 50 each, and the total stays at 400.
    header->resizeSection(0, 250);
    FitHeaderSections(&view, header, false, {}, {}, 3, HeaderResize{0, 100, 250});
    EXPECT_EQ(header->sectionSize(0), 250);
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(header->sectionSize(c), 50) << c;
    // A neighbour that can give simply shrinks.
    header->resizeSection(2, 100);
    header->resizeSection(1, 60);
    FitHeaderSections(&view, header, false, {}, {}, 3, HeaderResize{1, 50, 60});
    EXPECT_EQ(header->sectionSize(2), 90);
}

TEST(GuiHelpers, SmallFontForChosenKinds)
{
    QWidget root;
    auto* label = new QLabel(QStringLiteral("a"), &root);
    auto* kept = new QLabel(QStringLiteral("b"), &root);
    auto* inner = new QWidget(&root);
    auto* deep = new QLabel(QStringLiteral("c"), inner);
    auto* edit = new QLineEdit(inner);
    auto* check = new QCheckBox(inner);
    const int before = check->font().pixelSize();
    const QSet<QWidget*> exclusions = {kept};
    // The kinds are flags, and the search goes into nested widgets. check is passed over because
    // of its kind, kept because of the exclusion set.
    ApplySmallFont(&root, SmallFontLabel | SmallFontLineEdit, &exclusions);
    EXPECT_EQ(label->font().pixelSize(), 11);
    EXPECT_EQ(deep->font().pixelSize(), 11);
    EXPECT_EQ(edit->font().pixelSize(), 11);
    EXPECT_NE(kept->font().pixelSize(), 11);
    EXPECT_EQ(check->font().pixelSize(), before);
}

TEST(GuiHelpers, PaddedButtonTextSpreadsOverTheButton)
{
    QPushButton button(QStringLiteral("Go"));
    button.resize(200, 30);
    PadButtonText(&button);
    const QString text = button.text();
    const int lead = int(text.indexOf(QStringLiteral("Go")));
    const int trail = int(text.size()) - lead - 2;
    EXPECT_GT(lead, 0);
    // Padding comes in whole spaces, so an odd count cannot be split evenly: of 21, 10 go in front
    // and 11 behind.
    EXPECT_TRUE(trail == lead || trail == lead + 1);
    // Arranged again narrower, the old padding does not count.
    button.resize(60, 30);
    PadButtonText(&button);
    EXPECT_LT(button.text().size(), text.size());
    EXPECT_EQ(button.text().trimmed(), QStringLiteral("Go"));
}
