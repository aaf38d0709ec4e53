/*
 * Builds the about box in its constructor: colours and font first, then the widgets of the form,
 * the scaled pictures, the texts and finally the fixed size. The sizes of logoLabel and the two
 * panels, as the form sets them, drive both the scaling and the size of the box. After that the
 * object just answers its two links by opening the matching page.
 */
#include "dialogs/AboutDialog.h"

#include <QMouseEvent>

#include "core/text/Version.h"
#include "widgets/GuiHelpers.h"
#include "widgets/HelpOpeners.h"
#include "widgets/WebLinks.h"

namespace {

// The box's own green palette, the same for the active and inactive groups.
QPalette GreenPalette()
{
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, Qt::black);
        p.setColor(group, QPalette::Text, Qt::black);
        p.setColor(group, QPalette::Button, QColor(43, 161, 45));
        p.setColor(group, QPalette::Light, QColor(0, 194, 0));
        p.setColor(group, QPalette::Dark, QColor(2, 141, 0));
        p.setColor(group, QPalette::ButtonText, Qt::white);
        p.setColor(group, QPalette::Base, Qt::white);
        p.setColor(group, QPalette::Window, QColor(0, 118, 0));
        p.setColor(group, QPalette::Shadow, QColor(0, 79, 0));
    }
    // The disabled group differs from the other two: its text roles share the dark green, and Base
    // takes the green of the window instead of white.
    p.setColor(QPalette::Disabled, QPalette::Light, QColor(0, 194, 0));
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(43, 161, 45));
    p.setColor(QPalette::Disabled, QPalette::Shadow, QColor(0, 79, 0));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Dark})
        p.setColor(QPalette::Disabled, role, QColor(2, 141, 0));
    for (auto role : {QPalette::Base, QPalette::Window})
        p.setColor(QPalette::Disabled, role, QColor(0, 118, 0));
    return p;
}

} // namespace

QString AboutDialog::VersionText()
{
    return tr("Version: ") + QString::fromLatin1(Dovrin::VersionString) + QStringLiteral("  (64-bit)");
}

QString AboutDialog::BuildText()
{
    return tr("Build") + QLatin1Char(' ') + QString::fromLatin1(Dovrin::VersionString) + QStringLiteral(".0")
        + QStringLiteral(", 64-bit");
}

AboutDialog::AboutDialog(QWidget* parent, int, int)
    : QDialog(EffectiveDialogParent(parent))
{
    setPalette(GreenPalette());
    // Takes the bold weight off the inherited font, so that a bold parent does not make the box
    // bold.
    QFont normal = font();
    normal.setBold(false);
    setFont(normal);
    // Creates the labels and panels used from here on, so nothing that touches them may move above
    // this line.
    setupUi(this);
    okButton->setToolTip(tr("Continue"));
    setWindowFlags(Qt::SplashScreen);
    ApplySmallFont(this, SmallFontLabel | SmallFontCheckBox | SmallFontGroupBox);

    // The logo is drawn wider than the box: scaled down to its width, never up.
    logo = QPixmap(QStringLiteral(":/ProductImages/Logo.png"));
    // With a label 272 wide, a logo of 544 x 200 becomes 272 x 100, and one of 200 x 100 is left
    // as it is.
    if (logo.width() > logoLabel->width())
        logo = logo.scaledToWidth(logoLabel->width(), Qt::SmoothTransformation);
    logoLabel->setPixmap(logo);
    // The texture is a thin strip: stretched over a whole panel it shades
    // it evenly, where tiling would stripe it.
    texture = QPixmap(QStringLiteral(":/ProductImages/LogoBottom2.png"));
    // A picture that failed to load stays null and is not scaled; the brush then has no texture to
    // draw.
    if (!texture.isNull())
        texture = texture.scaled(informationPanel->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    textureBrush = QBrush(texture);
    // Both panels share the brush, though its size was taken from informationPanel.
    for (QWidget* panel : {informationPanel, commandPanel}) {
        QPalette p = panel->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setBrush(group, QPalette::Window, textureBrush);
        panel->setPalette(p);
    }

    productNameLabel->setText(QStringLiteral("Dovrin"));
    productVersionLabel->setText(VersionText());
    copyrightLabel->setText(QString::fromUtf8(Dovrin::CopyrightLine));
    copyrightLabel->setToolTip(QString::fromLatin1(ProductWebAddress));
    howToUseLabel->setText(tr("How to use") + QLatin1Char(' ') + QStringLiteral("Dovrin"));
    setToolTip(BuildText());

    connect(copyrightLabel, &LinkLabel::linkActivated, this, &AboutDialog::copyrightLabelLinkActivated);
    connect(howToUseLabel, &LinkLabel::linkActivated, this, &AboutDialog::howToUseLabelLinkActivated);

    // The three parts are stacked, so their heights add up. The size has to be final before the
    // box is centred, or the centring would use the wrong one.
    setFixedSize(logoLabel->width(), logoLabel->height() + informationPanel->height() + commandPanel->height());
    CenterOnScreen(this);
}

void AboutDialog::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void AboutDialog::copyrightLabelLinkActivated()
{
    OpenHomePage();
}

void AboutDialog::howToUseLabelLinkActivated()
{
    OpenHowToPage();
}
