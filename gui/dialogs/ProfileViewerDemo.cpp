/*
 * Opens the profile viewer on the window's own task or, failing that, on a demo task whose profile
 * is built from random noise around three flat plane levels.
 */
#include "dialogs/ProfileViewerDemo.h"

#include <cmath>
#include <random>

#include "core/imagefiles/ImageIO.h"
#include "editor/BaseFiltrationTaskEditorForm.h"
#include "editor/ProfileViewerDialog.h"
#include "noise/filter/FilterEngine.h"
#include "noise/profile/NoiseProfile.h"
#include "tasks/DVTask.h"

QDialog* OpenProfileViewerForScreenshot(QWidget* window)
{
    auto* form = qobject_cast<BaseFiltrationTaskEditorForm*>(window);
    // The cast gives null for any other kind of window, so each link is tested before the next is
    // followed.
    DVTask* task = form && form->task && form->task->profile()->hasProfile ? form->task : nullptr;
    DVTask* demo = nullptr;
    if (!task) {
        demo = new DVTask;
        Image area;
        area.Allocate(192, 192, BitDepth8, false, false, false);
        std::mt19937 rng(11);
        std::normal_distribution<double> noise(0.0, 7.0);
        const double base[3] = {150, 120, 95};
        // Clamping comes before the narrowing: a sum of 270 becomes 255, where a bare uint8_t
        // conversion would wrap it to 14.
        for (int p = 0; p < 3; ++p)
            for (int64_t i = 0; i < 192 * 192; ++i)
                area.plane[p][i] = uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, base[p] + noise(rng)))));
        area.UpdateFingerprint();
        FilterEngine engine;
        engine.SetProfile(demo->profile());
        engine.BuildProfile(area, 1);
        task = demo;
    }
    auto* dialog = new ProfileViewerDialog(window, task);
    // Only the demo task is handed to the dialog for deletion; the form's task keeps its owner.
    if (demo)
        demo->setParent(dialog);
    return dialog;
}
