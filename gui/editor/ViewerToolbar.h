/*
 * Declares a single widget whose controls and state are open to its users. Set it up in order:
 * construct it, fill the two menus with the add methods, assign editorForm, then call
 * connectToEditorForm. From there the private slots react to the form and to the current task's
 * output image, while the set slots take changes from menus, slider and callers and answer with
 * the matching signal.
 */
#pragma once

#include "widgets/Bool.h"

#include <QFont>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QWidget>

class BaseFiltrationTaskEditorForm;
class DVTask;
class MenuButton;
class PreciseSlider;
class QAction;
class QFrame;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;
class VerticalLine;
namespace Dovrin {
class ImageIO;
}

// The strip under a page's zoom views: zoom step, viewer mode and layout,
// brightness, and what the views show (selection size, pixel values, size
// and bit depth, ISO, EXIF on request) of the edited task's source image or,
// on the output page, its output image.
class ViewerToolbar : public QWidget {
    Q_OBJECT
public:
    explicit ViewerToolbar(QWidget* parent = nullptr);

    void addZoomLevel(int index, bool isHundredPercent, double factor);
    void addViewerMode(int code, const QString& name, const QString& iconPath);
    void addViewerLayout(int code, const QString& name, const QString& iconPath, bool separatorBefore);
    void setViewerModesVisible(const QList<int>& codes, bool visible);
    void setViewerLayoutsEnabled(const QList<int>& codes, bool enabled);
    void connectToEditorForm();
    void setShowSrcImage(bool value);

    // "%g%%" of the factor in tenths of a percent, halves away from zero.
    static QString ZoomText(double factor);

    QAction* zoomSeparatorAction = nullptr;
    QAction* zoomToFitAction = nullptr;
    // Labels are both drawn and measured with this font; changing it calls for setting it on the
    // labels and reserving their widths again.
    QFont toolbarFont;
    // Not owned. Assign it before connectToEditorForm, which does nothing while it is null.
    BaseFiltrationTaskEditorForm* editorForm = nullptr;
    // Change it through setShowSrcImage, since a direct write leaves the old image's facts on
    // show.
    bool showSrcImage = true;

    // The form's widgets.
    QVBoxLayout* vboxLayout = nullptr;
    QFrame* viewerToolbarWidget = nullptr;
    QVBoxLayout* viewerToolbarWidgetLayout = nullptr;
    // Hidden and out of the layout while a non-native style is in use.
    QWidget* hLineWidget = nullptr;
    QFrame* hLine = nullptr;
    QWidget* viewerControlsWidget = nullptr;
    QWidget* buttonWidget = nullptr;
    MenuButton* zoomButton = nullptr;
    QWidget* viewerModeWidget = nullptr;
    MenuButton* viewerModeButton = nullptr;
    VerticalLine* buttonsLine = nullptr;
    QWidget* levelAdjustmentWidget = nullptr;
    PreciseSlider* levelAdjustmentSlider = nullptr;
    QToolButton* resetLevelAdjustmentButton = nullptr;
    VerticalLine* levelsPresetLine = nullptr;
    QWidget* whWidget = nullptr;
    QLabel* wLabel = nullptr;
    QLabel* hLabel = nullptr;
    VerticalLine* whLine = nullptr;
    QWidget* rgbWidget = nullptr;
    QLabel* rLabel = nullptr;
    QLabel* gLabel = nullptr;
    QLabel* bLabel = nullptr;
    VerticalLine* sizeLeftLine = nullptr;
    QWidget* sizeWidget = nullptr;
    QLabel* sizeLabel = nullptr;
    VerticalLine* sizeLine = nullptr;
    QWidget* isoWidget = nullptr;
    QLabel* isoLabel = nullptr;
    VerticalLine* isoLine = nullptr;
    QWidget* infoButtonWidget = nullptr;
    QToolButton* imageInfoButton = nullptr;

public slots:
    void setZoomIndex(int index);
    void setViewerMode(int mode, int layout);
    // Expects 0 to 100, the slider's range; 50 is neutral.
    void setLevelAdjustment(int value);
    // The first argument and imageSize are ignored: the size text is taken from the described
    // image, and bitDepth is a code from 0 to 2.
    void updateCoordsOrSize(Bool workingWithSelection, QPoint pixel, QSize selection, float r, float g, float b,
                            float fourth, QSize imageSize, int bitDepth);

signals:
    void zoomToFitTriggered();
    void zoomIndexChanged(int index);
    void viewerModeChanged(int mode, int layout);
    void levelAdjustmentChanged(int value);
    void needToSetFocusOnViewerArea();

private slots:
    void onImageInfoButtonClicked();
    void onImageChanged();
    void onResetLevelAdjustmentButtonClicked();
    void onTaskChanged(DVTask* oldTask, DVTask* newTask);
    void onAfterTaskChanged();
    void onViewerModeCurrentChanged();
    void onEditorModeChanged();
    void onStylistStyleChanged();

private:
    void setupUi();
    void updateStyle();
    void showControls(bool imageControls, bool viewerModeButtonShown, bool imageFacts);
    DVTask* editedTask() const;
    // Falls back to the source for an output without pixels; null without a task.
    Dovrin::ImageIO* describedImage() const;
    bool viewerModeButtonWanted() const;
    QString imageInfoText(int bitDepthCode, bool withSize) const;
    void reserveNumberWidth(const QString& prefix, QLabel* label, int maximum, int decimals, int extra);
    // Call it while describedImage is not null, as onImageChanged does after its own check.
    void reserveSizeWidth(const QString& text);
};
