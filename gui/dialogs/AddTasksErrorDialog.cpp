/*
 * Shows each failed or doubtful input as a list row, with the message of the current row below it.
 * The constructor builds the splitter, restores the geometry and pane heights from the user
 * settings, and fills the list last, when the row slot is already connected. Rows and entries
 * share one index, which the slot uses to look up the message. The destructor writes the layout
 * back under the same keys.
 */
#include "dialogs/AddTasksErrorDialog.h"

#include <QGridLayout>
#include <QIcon>
#include <QSettings>
#include <QSizeGrip>
#include <QSplitter>

#include "dialogs/DialogSettings.h"
#include "shell/SettingsStore.h"
#include "widgets/GuiHelpers.h"

namespace {

const char* const GeometryKey = "AddTasksErrorDialog";
const char* const ListHeightKey = "AddTasksErrorDialogListHeight";
const char* const MessageHeightKey = "AddTasksErrorDialogMessageHeight";

} // namespace

AddTasksErrorDialog::AddTasksErrorDialog(QWidget* parent, const QList<QueueTaskInitError>& entries)
    : QDialog(parent), m_entries(entries)
{
    setupUi(this);
    ApplySmallFont(this, SmallFontLabel | SmallFontCheckBox | SmallFontGroupBox);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName("splitter");
    m_splitter->addWidget(errorListWidget);
    m_splitter->addWidget(errorMessageEdit);
    m_splitter->setChildrenCollapsible(false);
    verticalLayout->insertWidget(1, m_splitter);

    WithUserSettings([this](QSettings* store) { RestoreWindowGeometry(store, GeometryKey, this, IsCleanStart()); });

    auto* gripLayout = new QGridLayout(bottomRightWidget);
    gripLayout->setContentsMargins(0, 0, 0, 0);
    gripLayout->addWidget(new QSizeGrip(bottomRightWidget), 0, 0, Qt::AlignRight | Qt::AlignBottom);

    int listHeight = 0;
    int messageHeight = 0;
    WithUserSettings([&](QSettings* store) {
        listHeight = ReadSettingInt(store, ListHeightKey, 0);
        messageHeight = ReadSettingInt(store, MessageHeightKey, 0);
    });
    // A first run reads 0 for both heights and takes the else branch. QSplitter scales the sizes
    // to the space it has, so 200000 and 100000 give the list about two thirds.
    if (listHeight >= 1 && messageHeight >= 1)
        m_splitter->setSizes({listHeight, messageHeight});
    else
        m_splitter->setSizes({200000, 100000});

    connect(errorListWidget, &QListWidget::currentRowChanged, this, &AddTasksErrorDialog::errorListCurrentRowChanged);
    // The current row keeps its active look when the list loses the focus.
    QPalette palette = errorListWidget->palette();
    palette.setBrush(QPalette::Inactive, QPalette::Highlight, palette.brush(QPalette::Active, QPalette::Highlight));
    palette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                     palette.brush(QPalette::Active, QPalette::HighlightedText));
    errorListWidget->setPalette(palette);

    for (const QueueTaskInitError& e : m_entries) {
        const QString icon = QStringLiteral(":/new/prefix1/AddTask") +
                             (e.warning ? QStringLiteral("Warning.png") : QStringLiteral("Error.png"));
        new QListWidgetItem(QIcon(icon), e.file, errorListWidget);
    }
    // Selecting row 0 fires currentRowChanged, which fills the message. An empty list fires
    // nothing, so the slot is called directly with -1 to clear the text.
    if (errorListWidget->count() > 0)
        errorListWidget->setCurrentRow(0);
    else
        errorListCurrentRowChanged(-1);
}

AddTasksErrorDialog::~AddTasksErrorDialog()
{
    // The child widgets still exist here, because QWidget deletes them after this body has run, so
    // their heights can be read.
    WithUserSettings([this](QSettings* store) {
        SaveWindowGeometry(store, GeometryKey, this);
        WriteSettingInt(store, ListHeightKey, errorListWidget->height());
        WriteSettingInt(store, MessageHeightKey, errorMessageEdit->height());
    });
}

void AddTasksErrorDialog::errorListCurrentRowChanged(int row)
{
    if (row < 0 || row >= m_entries.size())
        errorMessageEdit->clear();
    else
        errorMessageEdit->setPlainText(m_entries.at(row).message);
}
