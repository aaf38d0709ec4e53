/*
 * Builds the toolbar row and keeps it in step with the image it describes. setupUi makes the
 * widgets, the constructor then wires them, and connectToEditorForm ties the toolbar to the form's
 * task and image signals, which lead into onImageChanged. That method hides the controls, picks
 * the image through describedImage, reserves label widths, fills in texts and shows the controls
 * again. Mouse and selection readings arrive separately through updateCoordsOrSize and change
 * label texts without touching the widths. User changes of zoom, mode and brightness pass through
 * the set slots, which update the control and then emit a signal.
 */
#include "editor/ViewerToolbar.h"

#include "core/exif/ExifTexts.h"
#include "core/imagefiles/ImageIO.h"
#include "editor/BaseFiltrationTaskEditorForm.h"
#include "tasks/DVTask.h"
#include "tasks/OutputImage.h"
#include "widgets/ApplicationStylist.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MenuButton.h"
#include "widgets/PreciseSlider.h"
#include "widgets/QForceToolTipEvent.h"
#include "widgets/VerticalLine.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSpacerItem>
#include <QTextStream>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const char* const BrightnessIcon = ":/new/prefix1/Brightness.png";
const char* const BrightnessAdjustedIcon = ":/new/prefix1/BrightnessAdjusted.png";

// A width or height of 0 or less leaves that side to the layout, so 0 and 23 fix the height alone.
// The parent owns the box.
QWidget* FixedBox(QWidget* parent, const char* name, int w, int h)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QLatin1String(name));
    if (w > 0)
        box->setFixedWidth(w);
    if (h > 0)
        box->setFixedHeight(h);
    return box;
}

// A raised vertical line appended to the toolbar row.
VerticalLine* Separator(QHBoxLayout* row, QWidget* parent, const char* name)
{
    auto* line = new VerticalLine(parent);
    line->setObjectName(QLatin1String(name));
    line->setFixedSize(2, 23);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Raised);
    row->addWidget(line);
    return line;
}

QHBoxLayout* LabelRow(QWidget* box)
{
    // Margins of 1 above and 2 below plus a 20 pixel label add up to the row's 23 pixels.
    auto* row = new QHBoxLayout(box);
    row->setSpacing(0);
    row->setContentsMargins(3, 1, 3, 2);
    return row;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int w)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    if (w > 0)
        label->setFixedSize(w, 20);
    else
        label->setFixedHeight(20);
    return label;
}

// A box holding one label, appended to the toolbar row; the box comes back
// through `box`.
QLabel* LabelBox(QHBoxLayout* row, QWidget* parent, QWidget*& box, const char* boxName, const char* labelName,
                 const QString& text, const QString& toolTip)
{
    box = FixedBox(parent, boxName, 0, 0);
    QHBoxLayout* boxRow = LabelRow(box);
    QLabel* label = Label(box, labelName, text, 0);
    label->setToolTip(toolTip);
    boxRow->addWidget(label);
    row->addWidget(box);
    return label;
}

// Every digit of the decimal text of n written as 8.
QString EightDigits(qint64 n)
{
    // 1920 gives 8888 and 300 gives 888, so a width measured from the result depends on how many
    // digits there are and not on which.
    QString text = QString::number(n);
    for (QChar& c : text)
        if (c.isDigit())
            c = QLatin1Char('8');
    return text;
}

// The value with two decimals at most, as a text stream writes it.
QString ValueText(float value)
{
    // Rounding turns 127.456 into 127.46, while 12.5 stays 12.5 without padding zeros. The
    // stream's default of six significant digits applies on top, so 12345.67 is written 12345.7.
    const double rounded = std::round(double(value) * 100.0) / 100.0;
    QString text;
    QTextStream(&text) << rounded;
    return text;
}

}  // namespace

ViewerToolbar::ViewerToolbar(QWidget* parent) : QWidget(parent)
{
    setupUi();
    showSrcImage = true;

    toolbarFont = zoomButton->font();
    toolbarFont.setPixelSize(11);
    zoomButton->setFont(toolbarFont);
    // setupUi left minimum widths of 53 and 54, so the button becomes 57 wide and its box 58. The
    // box must grow too or it would clip the button.
    zoomButton->setFixedWidth(zoomButton->minimumWidth() + 4);
    buttonWidget->setFixedWidth(buttonWidget->minimumWidth() + 4);
    zoomButton->setTextSuffix(QStringLiteral(" "));
    // The reserve methods measure with toolbarFont, so the labels must use this same font or the
    // reserved widths would not fit their texts.
    for (QWidget* w : std::initializer_list<QWidget*>{viewerModeButton, wLabel, hLabel, rLabel, gLabel, bLabel,
                                                      sizeLabel, isoLabel})
        w->setFont(toolbarFont);

    zoomSeparatorAction = zoomButton->buttonMenu()->addSeparator();
    zoomToFitAction = zoomButton->buttonMenu()->addAction(tr("Zoom to fit"));

    viewerModeButton->wheelEnabled = false;
    viewerModeButton->wheelReversed = true;

    // The stylist's signal reports later changes; the style in force now has to be applied here.
    updateStyle();
    editorForm = nullptr;

    connect(zoomButton, &MenuButton::currentChanged, this, [this](int code, int) { setZoomIndex(code); });
    connect(zoomButton, &MenuButton::released, this, &ViewerToolbar::needToSetFocusOnViewerArea);
    connect(zoomToFitAction, &QAction::triggered, this, &ViewerToolbar::zoomToFitTriggered);
    connect(imageInfoButton, &QToolButton::clicked, this, &ViewerToolbar::onImageInfoButtonClicked);
    connect(viewerModeButton, &MenuButton::currentChanged, this, &ViewerToolbar::onViewerModeCurrentChanged);
    connect(viewerModeButton, &MenuButton::released, this, &ViewerToolbar::needToSetFocusOnViewerArea);
    levelAdjustmentSlider->setPreciseStep(5);
    connect(levelAdjustmentSlider, &PreciseSlider::preciseValueChanged, this, &ViewerToolbar::setLevelAdjustment);
    connect(resetLevelAdjustmentButton, &QToolButton::clicked, this,
            &ViewerToolbar::onResetLevelAdjustmentButtonClicked);
    if (ApplicationStylist* stylist = ApplicationStylist::instance())
        connect(stylist, &ApplicationStylist::styleApplied, this, &ViewerToolbar::onStylistStyleChanged);
}

// Creates the widgets under parents that own them. The order of the addWidget calls is the order
// in the row. Label texts and widths set here hold until onImageChanged and updateCoordsOrSize
// replace them.
void ViewerToolbar::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ViewerToolbar"));
    resize(742, 25);
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("Form"));

    vboxLayout = new QVBoxLayout(this);
    vboxLayout->setSpacing(0);
    vboxLayout->setContentsMargins(0, 0, 0, 0);
    viewerToolbarWidget = new QFrame(this);
    viewerToolbarWidget->setObjectName(QStringLiteral("viewerToolbarWidget"));
    viewerToolbarWidget->setFixedHeight(25);
    vboxLayout->addWidget(viewerToolbarWidget);
    viewerToolbarWidgetLayout = new QVBoxLayout(viewerToolbarWidget);
    viewerToolbarWidgetLayout->setSpacing(0);
    viewerToolbarWidgetLayout->setContentsMargins(0, 0, 0, 0);

    hLineWidget = new QWidget(viewerToolbarWidget);
    hLineWidget->setObjectName(QStringLiteral("hLineWidget"));
    auto* hboxLayout = new QHBoxLayout(hLineWidget);
    hboxLayout->setSpacing(0);
    hboxLayout->setContentsMargins(0, 0, 1, 0);
    hLine = new QFrame(hLineWidget);
    hLine->setObjectName(QStringLiteral("hLine"));
    hLine->setFrameShape(QFrame::HLine);
    hLine->setFrameShadow(QFrame::Sunken);
    hLine->setFixedHeight(2);
    hboxLayout->addWidget(hLine);
    viewerToolbarWidgetLayout->addWidget(hLineWidget);

    viewerControlsWidget = FixedBox(viewerToolbarWidget, "viewerControlsWidget", 0, 23);
    viewerToolbarWidgetLayout->addWidget(viewerControlsWidget);
    auto* row = new QHBoxLayout(viewerControlsWidget);
    row->setSpacing(0);
    row->setContentsMargins(1, 0, 0, 0);

    buttonWidget = FixedBox(viewerControlsWidget, "buttonWidget", 54, 23);
    zoomButton = new MenuButton(buttonWidget);
    zoomButton->setObjectName(QStringLiteral("zoomButton"));
    zoomButton->setFixedSize(53, 20);
    zoomButton->setText(QStringLiteral("100%"));
    zoomButton->setToolTip(tr("Adjust zoom level of image viewer"));
    zoomButton->move(0, 1);
    buttonWidget->setMinimumWidth(54);
    zoomButton->setMinimumWidth(53);
    row->addWidget(buttonWidget);

    viewerModeWidget = FixedBox(viewerControlsWidget, "viewerModeWidget", 84, 23);
    viewerModeButton = new MenuButton(viewerModeWidget);
    viewerModeButton->setObjectName(QStringLiteral("viewerModeButton"));
    viewerModeButton->setFixedSize(81, 20);
    viewerModeButton->setText(QStringLiteral("Normal"));
    viewerModeButton->setToolTip(tr("Adjust image viewer mode"));
    viewerModeButton->move(1, 1);
    row->addWidget(viewerModeWidget);

    buttonsLine = Separator(row, viewerControlsWidget, "buttonsLine");

    levelAdjustmentWidget = FixedBox(viewerControlsWidget, "levelAdjustmentWidget", 96, 0);
    auto* levelRow = new QHBoxLayout(levelAdjustmentWidget);
    levelRow->setSpacing(2);
    levelRow->setContentsMargins(3, 0, 1, 0);
    levelAdjustmentSlider = new PreciseSlider(Qt::Horizontal, levelAdjustmentWidget);
    levelAdjustmentSlider->setObjectName(QStringLiteral("levelAdjustmentSlider"));
    levelAdjustmentSlider->setFixedSize(70, 18);
    // The range is 0 to 100 with 50 as the neutral middle. The value is set before the constructor
    // connects the slider, so no levelAdjustmentChanged goes out for it.
    levelAdjustmentSlider->setPreciseMinimum(0);
    levelAdjustmentSlider->setPreciseMaximum(100);
    levelAdjustmentSlider->setSingleStep(1);
    levelAdjustmentSlider->setPageStep(1);
    levelAdjustmentSlider->setPreciseValue(50);
    levelAdjustmentSlider->setToolTip(tr("Adjust viewer brightness"));
    levelRow->addWidget(levelAdjustmentSlider);
    resetLevelAdjustmentButton = new QToolButton(levelAdjustmentWidget);
    resetLevelAdjustmentButton->setObjectName(QStringLiteral("resetLevelAdjustmentButton"));
    resetLevelAdjustmentButton->setFixedSize(20, 20);
    resetLevelAdjustmentButton->setIcon(QIcon(QLatin1String(BrightnessIcon)));
    resetLevelAdjustmentButton->setToolTip(tr("Reset viewer brightness"));
    levelRow->addWidget(resetLevelAdjustmentButton);
    row->addWidget(levelAdjustmentWidget);

    levelsPresetLine = Separator(row, viewerControlsWidget, "levelsPresetLine");

    whWidget = FixedBox(viewerControlsWidget, "whWidget", 0, 0);
    whWidget->setToolTip(tr("Width and Height of selected image area (when selection is present)"));
    QHBoxLayout* whRow = LabelRow(whWidget);
    wLabel = Label(whWidget, "wLabel", tr("W:"), 40);
    hLabel = Label(whWidget, "hLabel", tr("H:"), 40);
    whRow->addWidget(wLabel);
    whRow->addWidget(hLabel);
    row->addWidget(whWidget);
    whLine = Separator(row, viewerControlsWidget, "whLine");

    rgbWidget = FixedBox(viewerControlsWidget, "rgbWidget", 0, 0);
    rgbWidget->setToolTip(tr("R, G, and B values of image pixel pointed by mouse pointer"));
    QHBoxLayout* rgbRow = LabelRow(rgbWidget);
    rLabel = Label(rgbWidget, "rLabel", tr("R:"), 40);
    gLabel = Label(rgbWidget, "gLabel", tr("G:"), 40);
    bLabel = Label(rgbWidget, "bLabel", tr("B:"), 40);
    rgbRow->addWidget(rLabel);
    rgbRow->addWidget(gLabel);
    rgbRow->addWidget(bLabel);
    row->addWidget(rgbWidget);

    // The expanding spacer takes up spare width and keeps size, ISO and the info button at the far
    // end of the row.
    row->addItem(new QSpacerItem(71, 23, QSizePolicy::Expanding, QSizePolicy::Minimum));

    sizeLeftLine = Separator(row, viewerControlsWidget, "sizeLeftLine");
    sizeLabel = LabelBox(row, viewerControlsWidget, sizeWidget, "sizeWidget", "sizeLabel",
                         QStringLiteral("Two fields: 99999x99999, 8 bits/channel"),
                         tr("Image size in pixels, bitdepth (bits per channel), channels"));
    sizeLine = Separator(row, viewerControlsWidget, "sizeLine");

    isoLabel = LabelBox(row, viewerControlsWidget, isoWidget, "isoWidget", "isoLabel", QStringLiteral("ISO: 200"),
                        tr("Image ISO rate"));
    isoLine = Separator(row, viewerControlsWidget, "isoLine");

    infoButtonWidget = FixedBox(viewerControlsWidget, "infoButtonWidget", 24, 0);
    auto* infoRow = new QHBoxLayout(infoButtonWidget);
    infoRow->setSpacing(0);
    infoRow->setContentsMargins(2, 0, 2, 0);
    imageInfoButton = new QToolButton(infoButtonWidget);
    imageInfoButton->setObjectName(QStringLiteral("imageInfoButton"));
    imageInfoButton->setFixedSize(20, 20);
    imageInfoButton->setIcon(QIcon(QStringLiteral(":/new/prefix1/InfoWhite.png")));
    imageInfoButton->setText(QStringLiteral("..."));
    imageInfoButton->setToolTip(tr("Additional information about image"));
    infoRow->addWidget(imageInfoButton);
    row->addWidget(infoButtonWidget);

    // Focus goes from the mode button to the reset button and then back to the slider, which
    // differs from the order on screen.
    QWidget::setTabOrder(zoomButton, viewerModeButton);
    QWidget::setTabOrder(viewerModeButton, resetLevelAdjustmentButton);
    QWidget::setTabOrder(resetLevelAdjustmentButton, levelAdjustmentSlider);
    QWidget::setTabOrder(levelAdjustmentSlider, imageInfoButton);
}

QString ViewerToolbar::ZoomText(double factor)
{
    // Rounding to tenths of a percent leaves %g no long tail to print: 0.33333 gives 333, then
    // 33.3%, and 1.0 gives 1000, then 100%.
    const double tenths = std::round(factor * 1000.0);
    return QString::asprintf("%g%%", tenths / 10.0);
}

void ViewerToolbar::addZoomLevel(int index, bool isHundredPercent, double factor)
{
    // The index becomes the entry's code, which currentChanged hands back to setZoomIndex when the
    // user picks it.
    zoomButton->insertMenuAction(zoomSeparatorAction, index, ZoomText(factor), isHundredPercent, isHundredPercent,
                                 QString(), zoomButton->defaultGroup);
}

void ViewerToolbar::addViewerMode(int code, const QString& name, const QString& iconPath)
{
    // Modes live in group 0 and layouts in group 1 of the same menu, so each has its own current
    // entry; the methods that show, enable or select entries rely on these numbers.
    viewerModeButton->insertMenuAction(nullptr, code, name, false, false, iconPath, 0);
}

void ViewerToolbar::addViewerLayout(int code, const QString& name, const QString& iconPath, bool separatorBefore)
{
    viewerModeButton->insertMenuAction(nullptr, code, name, separatorBefore, false, iconPath, 1);
}

void ViewerToolbar::setViewerModesVisible(const QList<int>& codes, bool visible)
{
    viewerModeButton->setActionsVisible(codes, visible, 0);
}

void ViewerToolbar::setViewerLayoutsEnabled(const QList<int>& codes, bool enabled)
{
    viewerModeButton->setActionsEnabled(codes, enabled, 1);
}

void ViewerToolbar::connectToEditorForm()
{
    // editorForm has to be assigned before this call, otherwise nothing is connected. Call it once
    // per form, since a second call would add duplicate connections and run the handlers twice. A
    // task's output image is followed from the form's next taskChanged on, so a task already set
    // is not hooked up here.
    if (!editorForm)
        return;
    connect(editorForm, &BaseFiltrationTaskEditorForm::srcImageChanged, this, &ViewerToolbar::onImageChanged);
    connect(editorForm, &BaseFiltrationTaskEditorForm::taskChanged, this, &ViewerToolbar::onTaskChanged);
    connect(editorForm, &BaseFiltrationTaskEditorForm::afterTaskChanged, this, &ViewerToolbar::onAfterTaskChanged);
    connect(editorForm, &BaseFiltrationTaskEditorForm::editorModeChanged, this, &ViewerToolbar::onEditorModeChanged);
}

void ViewerToolbar::setShowSrcImage(bool value)
{
    if (value == showSrcImage)
        return;
    // The flag switches describedImage between source and output, so widths, texts and visibility
    // all have to be worked out again.
    showSrcImage = value;
    onImageChanged();
}

void ViewerToolbar::setZoomIndex(int index)
{
    zoomButton->setCurrentAction(index, zoomButton->defaultGroup);
    emit zoomIndexChanged(index);
}

void ViewerToolbar::setViewerMode(int mode, int layout)
{
    // Both groups change before anyone hears of it, so no half-changed pair
    // is announced.
    ++viewerModeButton->signalsHeld;
    viewerModeButton->setCurrentAction(mode, 0);
    viewerModeButton->setCurrentAction(layout, 1);
    // signalsHeld is a counter, so the increment needs this matching decrement. The toolbar's own
    // signal then goes out once with the final pair, even if neither part changed.
    --viewerModeButton->signalsHeld;
    emit viewerModeChanged(mode, layout);
}

void ViewerToolbar::onViewerModeCurrentChanged()
{
    // A menu pick can change one group, while viewerModeChanged carries both, so the current mode
    // and layout are read back and announced together.
    setViewerMode(viewerModeButton->currentAction(0), viewerModeButton->currentAction(1));
}

void ViewerToolbar::setLevelAdjustment(int value)
{
    // Setting the slider covers calls that do not come from it, such as the reset button. 50 shows
    // the plain icon, 49 or 51 the adjusted one.
    levelAdjustmentSlider->setPreciseValue(value);
    resetLevelAdjustmentButton->setIcon(QIcon(QLatin1String(value == 50 ? BrightnessIcon : BrightnessAdjustedIcon)));
    emit levelAdjustmentChanged(value);
}

void ViewerToolbar::onResetLevelAdjustmentButtonClicked() { setLevelAdjustment(50); }

DVTask* ViewerToolbar::editedTask() const { return editorForm ? editorForm->task : nullptr; }

Dovrin::ImageIO* ViewerToolbar::describedImage() const
{
    DVTask* task = editedTask();
    if (!task)
        return nullptr;
    // With showSrcImage off, an output that is null or holds no pixels falls through to the
    // source, so the toolbar still has something to describe. The source can be null or empty too,
    // which callers test.
    if (!showSrcImage) {
        Dovrin::ImageIO* output = task->outputImage()->image();
        if (output && output->HoldsPixels())
            return output;
    }
    return task->source();
}

bool ViewerToolbar::viewerModeButtonWanted() const
{
    Dovrin::ImageIO* image = describedImage();
    if (!image || !image->HoldsPixels())
        return false;
    // editorMode matters just for a single-plane image: it gets the button if showSrcImage is on
    // and the mode is 1, while an image with more planes gets it in either case.
    const bool advanced = editorForm && editorForm->editorMode == 1;
    return !image->singlePlane || (showSrcImage && advanced);
}

void ViewerToolbar::onTaskChanged(DVTask* oldTask, DVTask* newTask)
{
    // The old output image has to be disconnected, or its later changes would keep refreshing a
    // toolbar that describes another task. The refresh itself waits for afterTaskChanged.
    if (oldTask)
        disconnect(oldTask->outputImage(), &OutputImage::imageChanged, this, &ViewerToolbar::onImageChanged);
    if (newTask)
        connect(newTask->outputImage(), &OutputImage::imageChanged, this, &ViewerToolbar::onImageChanged);
}

void ViewerToolbar::onAfterTaskChanged() { onImageChanged(); }

void ViewerToolbar::onEditorModeChanged() { viewerModeWidget->setVisible(viewerModeButtonWanted()); }

void ViewerToolbar::showControls(bool imageControls, bool viewerModeButtonShown, bool imageFacts)
{
    // The casts give the braced list one element type, which the loop needs to deduce it. The zoom
    // button is in neither list and stays visible without an image.
    for (QWidget* w : {static_cast<QWidget*>(buttonsLine), levelAdjustmentWidget,
                       static_cast<QWidget*>(levelsPresetLine), whWidget, static_cast<QWidget*>(whLine), rgbWidget,
                       static_cast<QWidget*>(sizeLeftLine), sizeWidget})
        w->setVisible(imageControls);
    viewerModeWidget->setVisible(viewerModeButtonShown);
    for (QWidget* w : {static_cast<QWidget*>(sizeLine), isoWidget, static_cast<QWidget*>(isoLine), infoButtonWidget})
        w->setVisible(imageFacts);
}

QString ViewerToolbar::imageInfoText(int bitDepthCode, bool withSize) const
{
    Dovrin::ImageIO* image = describedImage();
    QString text;
    // With size the text reads like 1920x1080, 16-bit RGB; without it the text starts at the
    // comma, ready for reserveSizeWidth to append to its digits.
    if (withSize && image)
        text = QString::number(image->width) + QLatin1Char('x') + QString::number(image->height);
    // Codes 0, 1 and 2 stand for 8, 16 and 32 bits; other codes print 0.
    const int bits = bitDepthCode == 0 ? 8 : bitDepthCode == 1 ? 16 : bitDepthCode == 2 ? 32 : 0;
    text += QStringLiteral(", ") + QString::number(bits) + tr("-bit") + QLatin1Char(' ');
    text += (image && image->singlePlane) ? tr("Grayscale") : tr("RGB");
    return text;
}

void ViewerToolbar::reserveNumberWidth(const QString& prefix, QLabel* label, int maximum, int decimals, int extra)
{
    // For R: with maximum 255 and two decimals the measured text is R:888.88, and extra adds a gap
    // before the next label. A fixed width keeps the row from shifting as readings change under
    // the mouse.
    QString text = prefix + EightDigits(maximum);
    if (decimals > 0)
        text += QLatin1Char('.') + QString(decimals, QLatin1Char('8'));
    label->setFixedWidth(QFontMetrics(toolbarFont).horizontalAdvance(text) + extra);
}

void ViewerToolbar::reserveSizeWidth(const QString& text)
{
    Dovrin::ImageIO* image = describedImage();
    // A 1920x1080 image reserves room for 8888x8888 followed by the text.
    const QString size = EightDigits(image->width) + QLatin1Char('x') + EightDigits(image->height);
    sizeLabel->setFixedWidth(QFontMetrics(toolbarFont).horizontalAdvance(size + text));
}

void ViewerToolbar::onImageChanged()
{
    // Controls tied to an image are hidden first, so a missing or empty image leaves no stale
    // facts on show, and with an image the widths and texts change out of sight.
    showControls(false, false, false);
    Dovrin::ImageIO* image = describedImage();
    if (!image || !image->HoldsPixels())
        return;
    // describedImage was not null, so a task exists; its source can still be null, which counts as
    // depth code 0.
    Dovrin::ImageIO* source = editedTask()->source();
    const int d = int(image->bitDepth);
    const int s = source ? int(source->bitDepth) : 0;
    // Both depths count, so the labels fit source and output readings. With 8 bits on both sides
    // R: reserves 888, with a 16-bit side 888.88, and with a 32-bit side 8888.88.
    const int decimals = (d != 0 || s != 0) ? 2 : 0;
    const int maximum = (d == 2 || s == 2) ? 9999 : 255;

    reserveNumberWidth(tr("W:"), wLabel, 300, 0, 4);
    reserveNumberWidth(tr("H:"), hLabel, 300, 0, 0);
    reserveNumberWidth(tr("R:"), rLabel, maximum, decimals, 4);
    reserveNumberWidth(tr("G:"), gLabel, maximum, decimals, 4);
    reserveNumberWidth(tr("B:"), bLabel, maximum, decimals, 0);
    // The larger depth code is measured, so an 8-bit output of a 16-bit source leaves room for
    // 16-bit, since updateCoordsOrSize can pass a depth other than d.
    reserveSizeWidth(imageInfoText(std::max(d, s), false));

    const bool hasExif = image->exif.present != 0;
    const QString isoValue = hasExif && image->exif.isoPresent ? QString::number(image->exif.iso)
                                                               : tr("?", "unknown ISO");
    const QString isoText = tr("ISO") + QStringLiteral(": ") + isoValue;
    isoLabel->setFixedWidth(QFontMetrics(toolbarFont).horizontalAdvance(isoText));

    // activate applies the new label widths at once instead of at the next layout event, so the
    // boxes are laid out anew before they are shown.
    for (QWidget* w : {whWidget, rgbWidget, sizeWidget})
        if (w->layout())
            w->layout()->activate();
    sizeLabel->setText(imageInfoText(d, true));
    isoLabel->setText(isoText);

    // The described image decides whether the button is enabled, while the text comes from the
    // source if there is one. The tooltip stored here is what a click on the button shows.
    if (hasExif) {
        const Dovrin::ExifSummary& exif = source ? source->exif : image->exif;
        imageInfoButton->setToolTip(ToQString(Dovrin::DescribeExif(exif, Dovrin::ExifDescribeFull)));
        imageInfoButton->setEnabled(true);
    } else {
        imageInfoButton->setToolTip(QString());
        imageInfoButton->setEnabled(false);
    }
    showControls(true, viewerModeButtonWanted(), true);
}

void ViewerToolbar::updateCoordsOrSize(Bool, QPoint pixel, QSize selection, float r, float g, float b, float fourth,
                                       QSize, int bitDepth)
{
    // At (-1, -1) or with a fourth value of 0 there is no reading to show, so the last one is
    // cleared down to the bare prefixes.
    if (pixel == QPoint(-1, -1) || fourth == 0) {
        rLabel->setText(tr("R:"));
        gLabel->setText(tr("G:"));
        bLabel->setText(tr("B:"));
    } else {
        rLabel->setText(tr("R:") + ValueText(r));
        gLabel->setText(tr("G:") + ValueText(g));
        bLabel->setText(tr("B:") + ValueText(b));
    }
    // The views report "no selection" as an invalid size (-1 x -1): only a
    // real selection's sides are shown.
    if (selection.isValid() && (selection.width() != 0 || selection.height() != 0)) {
        // A size with one side at 0, such as 10 x 0, is shown too, while 0 x 0, which Qt counts as
        // valid, goes to the other branch.
        wLabel->setText(tr("W:") + QString::number(selection.width()));
        hLabel->setText(tr("H:") + QString::number(selection.height()));
    } else {
        wLabel->setText(tr("W:"));
        hLabel->setText(tr("H:"));
    }
    if (describedImage()) {
        // The depth comes from the caller here, not from the image, so the text can differ from
        // the one onImageChanged set. Comparing first skips needless label updates.
        const QString info = imageInfoText(bitDepth, true);
        if (sizeLabel->text() != info)
            sizeLabel->setText(info);
    }
}

void ViewerToolbar::onImageInfoButtonClicked()
{
    // Forced, so the EXIF description shows even with tool hints switched off.
    const QPoint local(0, 0);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    QForceToolTipEvent event(QEvent::ToolTip, local, imageInfoButton->mapToGlobal(local));
    QApplication::sendEvent(imageInfoButton, &event);
}

void ViewerToolbar::onStylistStyleChanged() { updateStyle(); }

void ViewerToolbar::updateStyle()
{
    ApplicationStylist* stylist = ApplicationStylist::instance();
    const bool native = !stylist || stylist->isNativeStyle();
    if (native) {
        // indexOf gives -1 after the other branch has taken the line out, so it is put back at the
        // top; if it is at index 0 already, nothing moves.
        if (viewerToolbarWidgetLayout->indexOf(hLineWidget) != 0) {
            viewerToolbarWidgetLayout->removeWidget(hLineWidget);
            viewerToolbarWidgetLayout->insertWidget(0, hLineWidget);
        }
        hLineWidget->show();
    } else {
        // Removing a widget from a layout neither hides nor deletes it, so it is hidden explicitly
        // and remains a child that the native branch can reinsert.
        hLineWidget->hide();
        viewerToolbarWidgetLayout->removeWidget(hLineWidget);
    }
    const int height = stylist ? stylist->toolbarSeparatorHeight() : 22;
    // Separator makes its lines direct children of viewerControlsWidget, so this loop reaches them
    // without a list to maintain.
    for (VerticalLine* line : viewerControlsWidget->findChildren<VerticalLine*>(QString(), Qt::FindDirectChildrenOnly))
        line->lineHeight = height;
}
