/*
 * Shows a text and tool tip in a framed label beside a button that pops up a menu of files. The
 * setters store their strings and flags and then go through updateLabel, which picks the empty
 * pair or the current pair. A click asks the owner for a folder through beforeShowMenu, lets a
 * temporary FolderMenuManager fill a menu from it and passes the chosen path on as fileSelected.
 * The button is rebuilt when the stylist reports a new style, so its pointer is valid only until
 * then.
 */
#include "widgets/FileNameEditWithPopup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "widgets/ApplicationStylist.h"
#include "widgets/FolderMenuManager.h"
#include "widgets/ModalResponder.h"
#include "widgets/QForceToolTipEvent.h"
#include "widgets/WidgetResources.h"

FileNameEditWithPopup::FileNameEditWithPopup(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout"));
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_fileNameFrame = new QFrame(this);
    m_fileNameFrame->setObjectName(QStringLiteral("fileNameFrame"));
    m_fileNameFrame->setFrameShape(QFrame::Panel);
    m_fileNameFrame->setFrameShadow(QFrame::Sunken);
    m_fileNameFrame->setMinimumWidth(16);
    m_fileNameFrame->setFixedHeight(22);
    outer->addWidget(m_fileNameFrame);
    auto* inner = new QHBoxLayout(m_fileNameFrame);
    inner->setSpacing(0);
    inner->setContentsMargins(4, 0, 0, 0);
    m_fileNameLabel = new QLabel(m_fileNameFrame);
    m_fileNameLabel->setObjectName(QStringLiteral("fileNameLabel"));
    inner->addWidget(m_fileNameLabel);
    createNavigateButton();
    if (ApplicationStylist* stylist = ApplicationStylist::instance())
        connect(stylist, &ApplicationStylist::styleApplied, this, &FileNameEditWithPopup::onStylistStyleChanged);
    updateLabel();
}

// Builds the button type that suits the current style, a flat push button for the native style or
// when there is no stylist, a tool button otherwise. Deleting the old button also takes it out of
// the layout, so the new one lands in the same place after the label. The first call deletes a
// null pointer, which does nothing.
void FileNameEditWithPopup::createNavigateButton()
{
    delete m_navigateButton;
    const ApplicationStylist* stylist = ApplicationStylist::instance();
    if (!stylist || stylist->isNativeStyle()) {
        auto* button = new QPushButton(m_fileNameFrame);
        button->setFlat(true);
        m_navigateButton = button;
    } else {
        m_navigateButton = new QToolButton(m_fileNameFrame);
    }
    m_navigateButton->setObjectName(QStringLiteral("navigateButton"));
    m_navigateButton->setFixedSize(20, 20);
    m_navigateButton->setToolTip(QCoreApplication::translate("fileNameEditWithPopup", "Click to see all available items"));
    m_fileNameFrame->layout()->addWidget(m_navigateButton);
    connect(m_navigateButton, &QAbstractButton::clicked, this, &FileNameEditWithPopup::onNavigateButtonClicked);
}

void FileNameEditWithPopup::onStylistStyleChanged()
{
    createNavigateButton();
    updateLabel();
}

// With showEmpty true, path and modified are ignored and the stored text stays untouched. With
// extension "abc", "/p/cam.ABC" gives the label "cam" and the tool tip "/p/cam", and modified
// turns them into "cam *" and "/p/cam *". Either way an earlier custom text stops counting as
// custom.
void FileNameEditWithPopup::setFileName(const QString& path, bool showEmpty, bool modified)
{
    if (!showEmpty) {
        QString name = path;
        // Only a listed extension is hidden; an empty extension hides nothing.
        if (!extension.isEmpty() && QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) == 0)
            name.chop(1 + extension.size());
        m_text = QFileInfo(name).completeBaseName();
        m_toolTip = QDir::toNativeSeparators(name);
        if (modified) {
            m_text += QStringLiteral(" *");
            m_toolTip += QStringLiteral(" *");
        }
    }
    m_showEmpty = showEmpty;
    m_isCustom = false;
    updateLabel();
}

void FileNameEditWithPopup::setCustomText(const QString& text, const QString& toolTip)
{
    m_text = text;
    m_toolTip = toolTip;
    m_showEmpty = false;
    m_isCustom = true;
    updateLabel();
}

void FileNameEditWithPopup::setEmptyText(const QString& text)
{
    m_emptyText = text;
    updateLabel();
}

void FileNameEditWithPopup::setEmptyToolTip(const QString& toolTip)
{
    m_emptyToolTip = toolTip;
    updateLabel();
}

void FileNameEditWithPopup::setNavigateButtonIcon(const QString& name)
{
    InitWidgetResources();
    QIcon icon;
    icon.addPixmap(QPixmap(QStringLiteral(":/new/prefix1/") + name), QIcon::Normal, QIcon::Off);
    m_navigateButton->setIcon(icon);
}

// Every change of text, flags or style ends here, so the label's text, tool tip and styling always
// reflect the same state.
void FileNameEditWithPopup::updateLabel()
{
    m_fileNameLabel->setText(m_showEmpty ? m_emptyText : m_text);
    m_fileNameLabel->setToolTip(m_showEmpty ? m_emptyToolTip : m_toolTip);
    if (const ApplicationStylist* stylist = ApplicationStylist::instance())
        stylist->styleFileNameLabel(m_fileNameLabel, m_isCustom, m_showEmpty);
}

void FileNameEditWithPopup::onNavigateButtonClicked()
{
    // The click works on this one button, because a style change while the menu is open replaces
    // m_navigateButton; buttonGuard then turns null.
    QAbstractButton* button = m_navigateButton;
    const QPoint pos = button->mapToGlobal(button->rect().bottomLeft());
    // The owner may delete this widget while the menu runs.
    QPointer<FileNameEditWithPopup> guard(this);
    QPointer<QAbstractButton> buttonGuard(button);

    // The folder is passed by reference, so a directly connected slot can replace it. If none
    // does, the current directory is listed.
    QString folder = QStringLiteral(".");
    emit beforeShowMenu(folder);
    // A slot of beforeShowMenu may have deleted this widget, and the members read below would be
    // gone.
    if (!guard)
        return;
    // Extension "abc" gives the filter "*.abc", an empty one lists every file.
    const QString nameFilter = extension.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + extension;
    FolderMenuManager manager(nameFilter, folder);
    // Menu and manager live on the stack, so the popup has to finish before this method returns.
    // The menu is declared last and therefore destroyed first, while the manager its actions are
    // connected to still exists.
    QMenu menu;
    manager.fillMenu(folder, &menu);
    if (!menu.actions().isEmpty()) {
        connect(&manager, &FolderMenuManager::fileSelected, this, &FileNameEditWithPopup::fileSelected);
        ModalResponder::current().runPopupMenu(menu, pos);
        if (guard && buttonGuard)
            buttonGuard->setDown(false);
    } else if (!noFilesMessage.isEmpty()) {
        // The copy takes the replacement, so noFilesMessage keeps its "%1" for the next click,
        // perhaps with another folder.
        QString message = noFilesMessage;
        button->setToolTip(message.replace(QStringLiteral("%1"), QDir::toNativeSeparators(folder)));
        QForceToolTipEvent event(QEvent::ToolTip, QPoint(0, 0), button->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(button, &event);
        if (buttonGuard)
            buttonGuard->setToolTip(QString());
    }
}
