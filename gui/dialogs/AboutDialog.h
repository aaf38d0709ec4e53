#pragma once
// The about box: logo, product name and version, the copyright notice that
// opens the product's home page, a link to the how-to page and OK. Frameless,
// fixed 272 x 556, centred on the primary screen; the build shows as the
// tool tip of the whole box.

#include <QBrush>
#include <QDialog>
#include <QPixmap>

#include "dialogs/Ui_aboutDialog.h"

class AboutDialog : public QDialog, public Ui_aboutDialog {
    Q_OBJECT

public:
    // The two numbers are accepted for the main menu's call and not used.
    explicit AboutDialog(QWidget* parent, int = 0, int = 0);

    // "Version: <version>  (64-bit)" and "Build <version>.0, 64-bit".
    static QString VersionText();
    static QString BuildText();

protected:
    // Releases stay with the box; a parent sees none.
    void mouseReleaseEvent(QMouseEvent* event) override;

private slots:
    void copyrightLabelLinkActivated();
    void howToUseLabelLinkActivated();

private:
    QPixmap logo;
    QPixmap texture;
    QBrush textureBrush;
};
