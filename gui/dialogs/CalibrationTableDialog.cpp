/*
 * Covers the parent's screen with the painted target and keeps the Close button and the lower text
 * clear of each other. The constructor takes the screen's geometry and makes the button; a resize
 * places the button again, and painting passes the button's top to the painter as the limit for
 * the lower text. The button and Escape both end in done(), which drops the window flag and states
 * before the base class closes the dialog.
 */
#include "dialogs/CalibrationTableDialog.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include "dialogs/CalibrationTargetPainter.h"
#include "shell/AppGlobals.h"
#include "shell/SystemSetup.h"
#include "widgets/GuiHelpers.h"

CalibrationTableDialog::CalibrationTableDialog(QWidget* parent) : QDialog(EffectiveDialogParent(parent))
{
    setObjectName(QStringLiteral("CalibrationTableDialog"));
    setWindowTitle(tr("Calibration Target"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The screen's geometry as well as the full-screen state: without a
    // window manager that honours the state the window still covers it.
    QScreen* screen = parentWidget() && parentWidget()->screen() ? parentWidget()->screen()
                                                                 : QGuiApplication::primaryScreen();
    if (screen)
        setGeometry(screen->geometry());
    setWindowState(windowState() | Qt::WindowFullScreen);

    m_closeButton = new QPushButton(tr("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    // No layout manages the button, so it gets its size here, before placeCloseButton() reads it.
    m_closeButton->resize(m_closeButton->sizeHint());
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    placeCloseButton();

    if (gHelpFilePresent) {
        m_helpShortcut = new QShortcut(QKeySequence(Qt::Key_F1), this);
        connect(m_helpShortcut, &QShortcut::activated, this, &CalibrationTableDialog::onHelpShortcutActivated);
    }
}

void CalibrationTableDialog::placeCloseButton()
{
    const QRect target = CalibrationTargetRect(width(), height());
    const int buttonWidth = m_closeButton->width();
    const int buttonHeight = m_closeButton->height();
    // In a 1920 x 1080 window the target is 1440 x 1080 with its top at 0, so a button 30 high
    // lands at y = 0 + 1080 - 30 - 8 = 1042.
    m_closeButton->move((width() - buttonWidth) / 2, target.top() + target.height() - buttonHeight - 8);
}

void CalibrationTableDialog::onHelpShortcutActivated() { OpenHelpFile(); }

void CalibrationTableDialog::done(int result)
{
    // The parent dialog must come back as an ordinary window.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    setWindowState(windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    QDialog::done(result);
}

void CalibrationTableDialog::paintEvent(QPaintEvent*)
{
    PaintCalibrationTarget(width(), height(), m_closeButton->y(), this);
}

void CalibrationTableDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeCloseButton();
}
