/*
 * Stores a folder path in m_dirText and mirrors it, with native separators, into a line edit.
 * Typing, the chooser and setDir store a new path, call updateEdit and then emit dirChanged, while
 * focus, drag and enabling changes only call updateEdit. That method alone decides whether the
 * edit shows the path or the red hint. checkDirs works on a list of such fields, reading their
 * stored paths rather than the visible text, and builds one message from what it finds.
 */
#include "widgets/DirEdit.h"

#include <QDir>
#include <QHBoxLayout>
#include <QStringList>
#include <QToolButton>

#include "widgets/FolderDialogOptions.h"
#include "widgets/GuiHelpers.h"
#include "widgets/LineEditEx.h"
#include "widgets/ModalResponder.h"

DirEdit::DirEdit(QWidget* parent) : QWidget(parent)
{
    m_emptyText = tr("Please specify a valid folder");
    m_edit = new LineEditEx(this);
    m_browseButton = new QToolButton(this);
    m_browseButton->setText(QStringLiteral("..."));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_edit, 0);
    layout->addWidget(m_browseButton);
    setFocusProxy(m_edit);
    setTabOrder(m_edit, m_browseButton);
    // Read before the first updateEdit, which may turn the text red; a later read could take the
    // hint's colour for the normal one.
    m_normalTextColor = m_edit->palette().color(QPalette::Text);

    connect(m_browseButton, &QToolButton::clicked, this, &DirEdit::onButtonClicked);
    connect(m_edit, &QLineEdit::textEdited, this, &DirEdit::onTextEdited);
    connect(m_edit, &LineEditEx::focusChanged, this, &DirEdit::onEditFocusChanged);
    connect(m_edit, &LineEditEx::dragEnterCntChanged, this, &DirEdit::onEditDragEnterCntChanged);
    updateEdit();
}

DirEdit::~DirEdit()
{
    disconnect(m_edit, nullptr, this, nullptr);
}

QString DirEdit::dir() const { return StripTrailingSlash(m_dirText.trimmed()); }

void DirEdit::setDir(const QString& dir)
{
    m_dirText = StripTrailingSlash(dir.trimmed());
    updateEdit();
    emit dirChanged();
}

void DirEdit::setEmptyText(const QString& text)
{
    m_emptyText = text;
    updateEdit();
}

void DirEdit::setEditEnabled(bool enabled)
{
    m_edit->setEnabled(enabled);
    m_browseButton->setEnabled(enabled);
    m_editEnabled = enabled;
    updateEdit();
}

void DirEdit::setEditFocus() { m_edit->setFocus(Qt::OtherFocusReason); }

void DirEdit::onTextEdited(const QString& text)
{
    // Stored untrimmed: if a final slash were cut here, updateEdit would remove it from the edit
    // as soon as it was typed. dir() does the trimming for readers.
    m_dirText = QDir::fromNativeSeparators(text);
    updateEdit();
    emit dirChanged();
}

void DirEdit::onButtonClicked()
{
    const QString start = m_dirText.isEmpty() ? defaultDir : m_dirText;
    const QString chosen = ModalResponder::current().getExistingDirectory(this, caption, start, FolderDialogOptions);
    // An empty result keeps the stored folder and emits nothing.
    if (chosen.isEmpty())
        return;
    m_dirText = StripTrailingSlash(QDir::fromNativeSeparators(chosen));
    updateEdit();
    emit dirChanged();
}

void DirEdit::onEditFocusChanged() { updateEdit(); }

void DirEdit::onEditDragEnterCntChanged() { updateEdit(); }

void DirEdit::updateEdit()
{
    // The hint is real text in the edit, so it has to go as soon as the field gains the focus or
    // something is dragged over it; otherwise new input would mix with it. A disabled field shows
    // no hint.
    const bool hint =
        m_dirText.isEmpty() && m_editEnabled && !m_edit->hasFocus() && m_edit->dragEnterCount() == 0;
    const QColor color = hint ? QColor(Qt::red) : m_normalTextColor;
    if (m_edit->palette().color(QPalette::Text) != color) {
        QPalette palette = m_edit->palette();
        palette.setColor(QPalette::Text, color);
        m_edit->setPalette(palette);
    }
    // Replaced only when it differs, so that typing keeps its cursor.
    const QString text = hint ? m_emptyText : QDir::toNativeSeparators(m_dirText);
    // setText does not emit textEdited, so the hint never comes back through onTextEdited as a
    // path.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

QString DirEdit::checkDirs(const QList<DirEdit*>& edits)
{
    QStringList unspecified;
    QStringList failed;
    for (DirEdit* e : edits) {
        // Null entries and disabled fields are skipped and cannot make the check fail.
        if (!e || !e->m_edit->isEnabled())
            continue;
        // Tested on the stored path because the edit itself may hold the hint text.
        if (e->m_dirText.isEmpty()) {
            unspecified << e->toolTip();
            continue;
        }
        const QString path = e->dir();
        // Relative paths count from the process's current folder; mkpath
        // succeeds for a folder that exists and fails for a file in the way.
        if (!QDir().mkpath(path))
            failed << QDir::toNativeSeparators(path);
    }

    QStringList lines;
    if (unspecified.size() == 1) {
        lines << tr("Please specify the following folder:") << QStringLiteral("* ") + unspecified.first();
    } else if (unspecified.size() > 1) {
        lines << tr("Please specify the following folders:");
        for (const QString& name : unspecified)
            lines << QStringLiteral("* ") + name;
    }
    if (failed.size() == 1) {
        // Joined with line feeds on both sides, this entry leaves two blank lines between the
        // unspecified and the failed folders.
        if (!lines.isEmpty())
            lines << QStringLiteral("\n");
        lines << tr("The folder: ") + failed.first()
              << tr("does not exist and ") + QStringLiteral("Dovrin") + tr(" has failed to create it.\n")
              << tr("Please specify a valid folder.");
    } else if (failed.size() > 1) {
        if (!lines.isEmpty())
            lines << QStringLiteral("\n");
        lines << tr("The following folders:");
        for (const QString& path : failed)
            lines << QStringLiteral("* ") + path;
        lines << tr("do not exist and ") + QStringLiteral("Dovrin") + tr(" has failed to create them.\n")
              << tr("Please specify valid directories.");
    }
    return lines.join(QLatin1Char('\n'));
}

QString DirEdit::checkDir(DirEdit* edit) { return checkDirs(QList<DirEdit*>{edit}); }
