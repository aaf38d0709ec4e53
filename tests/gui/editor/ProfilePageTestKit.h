/*
 * Runs the real profile page with the slow or interactive parts under the test's control.
 * ProfileTestPage can replace the area search with a set answer, and FileModalResponder answers
 * choosers and dialogs without showing them. A typical run fills the task's source, announces it
 * through the window's two signals, starts a search or job, and then waits for it with one of the
 * wait helpers before checking results. ProfileWindow keeps title texts and view requests as plain
 * records.
 */
#pragma once
// The real profile page inside a minimal window that records its title
// information and view switches, with the program's main menu, a responder that also answers file choosers and dialogs, and
// noisy sources made in code.

#include <QMenu>
#include <QMenuBar>

#include <cmath>
#include <random>

#include "shell/MainMenu.h"
#include "editor/EditorTestKit.h"
#include "editor/ProfilePage.h"
#include "editor/ProfilePageAdvancedSidePanel.h"
#include "editor/ProfilePageAdvancedSidePanelLowerPart.h"
#include "editor/ProfilePageSimpleSidePanel.h"
#include "editor/ProfilePageToolbar.h"
#include "noise/profile/NoiseProfile.h"
#include "widgets/ActionEx.h"
#include "support/RecordingModalResponder.h"
#include "widgets/ProfilePageView.h"

// The page with the area search replaceable by a fixed answer.
class ProfileTestPage : public ProfilePage {
public:
    using ProfilePage::ProfilePage;
    // A negative value means the real search runs. From 0 up, the value is returned as the search
    // result together with forcedArea, so 0 is also a forced answer.
    int forcedResult = -1;
    QRect forcedArea;
    int searches = 0;

protected:
    int findUniformArea(FilterEngine& engine, const Image& source, bool target, QRect& area) override
    {
        // Counted before the choice, so forced and real searches both show up.
        ++searches;
        if (forcedResult >= 0) {
            area = forcedArea;
            return forcedResult;
        }
        return ProfilePage::findUniformArea(engine, source, target, area);
    }
};

inline const QStringList& ProfileMenuTexts()
{
    // Built on the first call and shared from then on. The texts keep their "&" marks and dots, so
    // an entry can be passed to ProfileWindow::action as it stands.
    static const QStringList texts = {"&New",
                                      "&Load Profile...",
                                      "Auto &Match",
                                      "&Save As...",
                                      "Auto Profile with Regular &Image",
                                      "Auto Profile with Calibration &Target",
                                      "Smart Profile",
                                      "&Zedi Rere-Vaza",
                                      "&Fine-Tune Using Selected Area",
                                      "&Undo Last Fine-Tuning",
                                      "Auto Com&plete",
                                      "&Reset Fine-Tuning Results",
                                      "Profile &Viewer..."};
    return texts;
}

class ProfileWindow : public BaseFiltrationTaskEditorForm {
public:
    explicit ProfileWindow(DVTask* task, bool withMenu = true) : BaseFiltrationTaskEditorForm(nullptr, task)
    {
        // Without the menu, mainMenu is not set here and profileMenu stays null, so a test that
        // calls action() needs withMenu.
        if (withMenu) {
            auto* menu = new MainMenu(this);
            setMenuBar(menu);
            menu->fillActions();
            mainMenu = menu;
            profileMenu = menu->profileMenu;
        }
        auto* central = new QWidget(this);
        auto* layout = new QVBoxLayout(central);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ProfileTestPage(central);
        layout->addWidget(page);
        setCentralWidget(central);
        resize(1000, 700);
        page->attachToEditorForm(this);
    }

    QString windowTitleText() override { return title; }
    void setTitleInfo(const QString& text, int value) override
    {
        titleInfos << QString("%1/%2").arg(text).arg(value);
        // Text reaches the title only with a negative value; otherwise the title falls back to the
        // bare name. For example, ("Ready", -1) gives "Dovrin - Ready", while ("Ready", 40) gives
        // "Dovrin". Both calls are recorded, as "Ready/-1" and "Ready/40".
        title = !text.isEmpty() && value < 0 ? QStringLiteral("Dovrin - ") + text : QStringLiteral("Dovrin");
    }
    int currentViewIndex() override { return viewIndex; }
    void setCurrentViewIndex(int index) override
    {
        // Only notes the request: the page stays in place, no signal is sent, and isCurrentPage
        // goes on answering true for the page at any index.
        viewIndex = index;
        ++viewIndexSets;
    }
    bool isCurrentPage(QWidget* widget) const override { return widget == page; }
    ZoomView* currentZoomView() override { return page->mainZoomView; }
    bool isTaskPanelVisible() const override { return false; }
    void toggleTaskPanel() override {}
    void toggleNavigator() override {}
    void onNavigatorPositionChangedFromMenu() override {}
    void onNavigatorPositionChangedFromNavigator() override {}

    QAction* action(const QString& text) const
    {
        // Matches the whole text, including "&" and trailing dots, and gives null when no entry
        // fits. Only direct entries of the menu are looked at, not those of submenus.
        for (QAction* a : profileMenu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    ProfilePageSimpleSidePanel* simplePanel() const
    {
        // The cast is unchecked, here and in the next two methods. It relies on the page having
        // created exactly these panel and toolbar classes.
        return static_cast<ProfilePageSimpleSidePanel*>(page->sidePanel);
    }
    ProfilePageAdvancedSidePanel* advancedPanel() const
    {
        return static_cast<ProfilePageAdvancedSidePanel*>(page->advancedSidePanel);
    }
    ProfilePageToolbar* profileToolbar() const { return static_cast<ProfilePageToolbar*>(page->toolbar); }

    ProfileTestPage* page = nullptr;
    QMenu* profileMenu = nullptr;
    QString title = QStringLiteral("Dovrin");
    int viewIndex = 0;
    int viewIndexSets = 0;
    QStringList titleInfos;
};

// Also answers the file choosers (from queues of answers, else cancel) and
// records the dialogs it is asked to run.
class FileModalResponder : public RecordingModalResponder {
public:
    // Answers are used up from the front, one per chooser. An empty queue yields a null string,
    // which stands for cancel.
    QStringList saveAnswers;
    QStringList openAnswers;
    QStringList saveRequests; // "caption|start"
    QStringList openRequests;
    QStringList dialogsRun;   // object names
    // Called with the dialog before it is reported as accepted, so a test can fill in or inspect
    // its widgets. May be left empty.
    std::function<void(QDialog&)> onDialog;

    QString getSaveFileName(QWidget*, const QString& caption, const QString& dir, const QString&, QString*,
                            QFileDialog::Options) override
    {
        saveRequests << caption + QLatin1Char('|') + dir;
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    QString getOpenFileName(QWidget*, const QString& caption, const QString& dir, const QString&) override
    {
        openRequests << caption + QLatin1Char('|') + dir;
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
    int runDialog(QDialog& dialog) override
    {
        dialogsRun << dialog.objectName();
        if (onDialog)
            onDialog(dialog);
        // The dialog's own event loop is never started, so the result is Accepted whatever the
        // hook did to the dialog.
        return QDialog::Accepted;
    }
};

// A flat grey source (level 128 in every plane) under Gaussian noise.
inline void GiveNoisyGreySource(DVTask& task, int w, int h, double sigma = 8.0, bool grey = false, unsigned seed = 5)
{
    Dovrin::ImageIO* src = task.source();
    ASSERT_TRUE(src->Allocate(w, h, BitDepth8, grey, false, false));
    // A fixed seed makes the pixels repeat from run to run. One generator serves all planes, so
    // each plane gets different noise.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    // Values are limited to 0..255 before the cast, because a uint8_t would wrap round: noise of
    // -140 gives -12, which is stored as 0 and not 244. The pixel count is computed in 64 bits so
    // that large sizes do not overflow an int.
    for (int p = 0; p < (grey ? 1 : 3); ++p)
        for (int64_t i = 0; i < int64_t(w) * h; ++i)
            src->plane[p][i] = uint8_t(std::lround(std::min(255.0, std::max(0.0, 128.0 + noise(rng)))));
    // Comes after the last pixel write, so that the fingerprint is taken from the finished image.
    src->UpdateFingerprint();
}

// Announces a new source the way the input page does.
inline void AnnounceSource(BaseFiltrationTaskEditorForm& form)
{
    // Nothing changes between the two signals, so the source must already hold its new pixels when
    // this is called.
    form.emitBeforeSrcImageChanged();
    form.emitSrcImageChanged();
}

// Waits for the page's area search to end.
inline bool WaitForSearch(ProfilePage& page)
{
    // The limit is in milliseconds, one minute here and two for a job. Callers should check the
    // result, since a wait that runs out does not fail the test by itself.
    return WaitUntil([&] { return !page.isAreaSearchRunning(); }, 60000);
}

// Waits for the task's job to end (its finished slot has run).
inline bool WaitForJob(DVTask& task)
{
    return WaitUntil([&] { return !task.HasThread(); }, 120000);
}
