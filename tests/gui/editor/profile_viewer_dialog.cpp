// The profile viewer: channel rows by colour space, the level bars on one
// scale, values with a decimal point whatever the locale, the quality text,
// the noise sample or its absence, the remembered position and fixed size.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QShortcut>
#include <QTemporaryDir>

#include <cmath>
#include <random>

#include "shell/AppGlobals.h"
#include "shell/AppResources.h"
#include "core/imagefiles/ImageIO.h"
#include "editor/ProfileViewerDialog.h"
#include "noise/filter/FilterEngine.h"
#include "noise/profile/NoiseProfile.h"
#include "tasks/DVTask.h"
#include "tasks/TaskTestUtil.h"

namespace {

// Gives one test its own settings store, an INI file in a temporary folder that gUserSettings
// points at. The folder is declared before the settings because their initialiser reads its path,
// and because members are destroyed in reverse order, so the settings are flushed while the folder
// still exists. Create it before any dialog, so the dialog is destroyed while gUserSettings is
// still set.
struct ViewerEnv {
    QTemporaryDir dir;
    QSettings settings{dir.path() + "/user.conf", QSettings::IniFormat};
    ViewerEnv()
    {
        RegisterResourceBlocks();
        TestOptions();
        gUserSettings = &settings;
    }
    // The destructor body runs before the members are destroyed, so the global never points at
    // dead settings.
    ~ViewerEnv() { gUserSettings = nullptr; }
};

// Builds the task's profile from a noisy grey area, in the colour space asked.
void BuildProfile(DVTask& task, int colourSpace)
{
    Image area;
    area.Allocate(160, 160, BitDepth8, false, false, false);
    // The fixed seed gives the same pixels on every call, so the tests do not depend on chance.
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 9.0);
    // The noise grows with the plane: its deviation is 9 * 1 / 2 = 4.5 on plane 0, 9 on plane 1
    // and 13.5 on plane 2. The clamp comes before the cast because a value outside 0..255 would
    // wrap in uint8_t.
    for (int p = 0; p < 3; ++p)
        for (int64_t i = 0; i < 160 * 160; ++i)
            area.plane[p][i] = uint8_t(std::lround(std::clamp(120.0 + noise(rng) * (p + 1) / 2.0, 0.0, 255.0)));
    area.UpdateFingerprint();
    // The colour space is set before the engine is handed the profile and builds it.
    task.profile()->colourSpace = colourSpace;
    FilterEngine engine;
    engine.SetProfile(task.profile());
    // A failed ASSERT returns from this helper only. The failure is recorded, but the calling test
    // carries on.
    ASSERT_EQ(engine.BuildProfile(area, 1), 1);
}

// The overall bar, the three channel bars and the four band bars, which share one scale.
QList<HistogramWidget*> Bars(ProfileViewerDialog& d)
{
    return {d.allLevelHist, d.xLevelHist, d.yLevelHist, d.zLevelHist, d.hfHist, d.mfHist, d.lfHist, d.vlfHist};
}

TEST(ProfileViewerDialog, ChannelRowsFollowTheColourSpace)
{
    ViewerEnv env;
    struct Case {
        int space;
        QStringList names;
        QList<QColor> colours;
    };
    // Spaces 1 and 2 expect the same names and colours; only space 0 names its rows after the
    // primaries.
    const Case cases[] = {
        {0, {"Red", "Green", "Blue"}, {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)}},
        {1, {"Y", "Cr", "Cb"}, {QColor(255, 255, 255), QColor(255, 128, 128), QColor(128, 128, 255)}},
        {2, {"Y", "Cr", "Cb"}, {QColor(255, 255, 255), QColor(255, 128, 128), QColor(128, 128, 255)}},
    };
    for (const Case& c : cases) {
        // Adds the colour space to each failure message, since all three cases run through the
        // same lines.
        SCOPED_TRACE(c.space);
        DVTask task;
        BuildProfile(task, c.space);
        ProfileViewerDialog d(nullptr, &task);
        // The extra parentheses keep the macro from taking the commas of the braced list as
        // argument separators.
        EXPECT_EQ((QStringList{d.xLevelLabel->text(), d.yLevelLabel->text(), d.zLevelLabel->text()}), c.names);
        EXPECT_EQ(d.xLevelHist->barColor(), c.colours[0]);
        EXPECT_EQ(d.yLevelHist->barColor(), c.colours[1]);
        EXPECT_EQ(d.zLevelHist->barColor(), c.colours[2]);
        // The overall row and the band rows must look the same in every colour space, so they are
        // checked in each case.
        EXPECT_EQ(d.allLevelLabel->text(), QStringLiteral("Profile"));
        EXPECT_EQ(d.allLevelHist->barColor(), QColor(0, 128, 128));
        EXPECT_EQ(d.hfHist->barColor(), QColor(0, 255, 255));
        EXPECT_EQ(d.vlfHist->barColor(), QColor(0, 255, 255));
    }
}

TEST(ProfileViewerDialog, LevelBarsShareTheLargestAsScale)
{
    ViewerEnv env;
    DVTask task;
    BuildProfile(task, 1);
    ProfileViewerDialog d(nullptr, &task);
    // The expected scale is worked out from the bars themselves and then compared with what the
    // dialog reports.
    double largest = 0;
    for (HistogramWidget* bar : Bars(d))
        largest = std::max(largest, bar->value());
    // If all levels were zero, the comparisons below would hold without proving anything.
    ASSERT_GT(largest, 0.0);
    EXPECT_DOUBLE_EQ(d.levelScale(), largest);
    int full = 0;
    for (HistogramWidget* bar : Bars(d)) {
        EXPECT_DOUBLE_EQ(bar->minimum(), 0.0);
        EXPECT_DOUBLE_EQ(bar->maximum(), largest);
        EXPECT_LE(bar->value(), largest);
        // At least one bar must fill its range exactly. Several may, as equal levels are allowed.
        full += bar->value() == bar->maximum() ? 1 : 0;
    }
    EXPECT_GE(full, 1);
    // NoiseLevels fills its arguments by reference. The labels must show these numbers with two
    // decimals, so a level of 4.567 reads "4.57", and bands[0] belongs to the hf row.
    float overall = 0, bands[4], c0, c1, c2;
    task.profile()->NoiseLevels(overall, bands, c0, c1, c2);
    EXPECT_EQ(d.allLevelValueLabel->text(), QString::number(double(overall), 'f', 2));
    EXPECT_EQ(d.hfValueLabel->text(), QString::number(double(bands[0]), 'f', 2));
}

TEST(ProfileViewerDialog, ValuesUseAPointUnderAGermanLocale)
{
    ViewerEnv env;
    // A default-constructed QLocale copies the current default, which is put back at the end.
    const QLocale before;
    // German writes a decimal comma, so a label formatted through the default locale would read
    // "4,50" and fail below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    DVTask task;
    BuildProfile(task, 1);
    {
        ProfileViewerDialog d(nullptr, &task);
        for (QLabel* l : {d.allLevelValueLabel, d.xLevelValueLabel, d.yLevelValueLabel, d.zLevelValueLabel,
                          d.hfValueLabel, d.mfValueLabel, d.lfValueLabel, d.vlfValueLabel}) {
            EXPECT_FALSE(l->text().contains(QLatin1Char(','))) << l->text().toStdString();
            // Digits, a point and exactly two decimals: "4.50" matches, while "4.5" and "1,234.50"
            // do not.
            EXPECT_TRUE(QRegularExpression("^[0-9]+\\.[0-9]{2}$").match(l->text()).hasMatch())
                << l->text().toStdString();
        }
    }
    // The default locale is shared by the whole process, so later tests would otherwise run under
    // the German one.
    QLocale::setDefault(before);
}

TEST(ProfileViewerDialog, QualityTextAndEmptyProfile)
{
    ViewerEnv env;
    // The percentage is rounded to the nearest whole number: 87.4 gives 87 and 87.5 gives 88.
    // 0.875 is exact in binary, so this really tests the half.
    EXPECT_EQ(ProfileViewerDialog::QualityText(0.874), QStringLiteral("87%"));
    EXPECT_EQ(ProfileViewerDialog::QualityText(0.875), QStringLiteral("88%"));
    EXPECT_EQ(ProfileViewerDialog::QualityText(0.0), QStringLiteral("0%"));
    EXPECT_EQ(ProfileViewerDialog::QualityText(1.0), QStringLiteral("100%"));
    // No profile is built for this task, so the dialog must cope with one that has no levels, no
    // quality and no sample.
    DVTask empty;
    ProfileViewerDialog d(nullptr, &empty);
    EXPECT_EQ(d.profileQualityLabel->text(), QStringLiteral("0%"));
    EXPECT_EQ(d.allLevelValueLabel->text(), QStringLiteral("0.00"));
    // No sample: the note is shown in the empty frame.
    EXPECT_FALSE(d.notSavedLabel->isHidden());
    EXPECT_EQ(d.notSavedLabel->text(), QStringLiteral("Not saved in profile"));
    EXPECT_EQ(d.noiseSampleFrame->shownImage(), nullptr);
    EXPECT_EQ(d.noiseSampleFrame->size(), QSize(261, 261));
}

TEST(ProfileViewerDialog, SampleShownAndQualityOfBuiltProfile)
{
    ViewerEnv env;
    DVTask task;
    BuildProfile(task, 1);
    ASSERT_NE(task.profile()->hasSample, 0);
    ProfileViewerDialog d(nullptr, &task);
    // isHidden is used because the dialog is never shown: isVisible would be false for every
    // child, whatever its own state.
    EXPECT_TRUE(d.notSavedLabel->isHidden());
    ASSERT_NE(d.noiseSampleFrame->shownImage(), nullptr);
    EXPECT_GT(d.noiseSampleFrame->shownImage()->width, 0);
    // The expected text comes from the profile's own quality, so the test needs no fixed
    // percentage.
    EXPECT_EQ(d.profileQualityLabel->text(), ProfileViewerDialog::QualityText(task.profile()->Quality()));
    EXPECT_TRUE(d.profileQualityLabel->font().bold());
    EXPECT_EQ(d.xLevelLabel->font().pixelSize(), 11);
}

TEST(ProfileViewerDialog, PositionRestoredAndSizeFixed)
{
    ViewerEnv env;
    DVTask task;
    QSize fixed;
    {
        ProfileViewerDialog d(nullptr, &task);
        d.show();
        QApplication::processEvents();
        // Equal minimum and maximum sizes are what keep the window from being resized.
        EXPECT_EQ(d.minimumSize(), d.maximumSize());
        fixed = d.size();
        EXPECT_EQ(d.maximumSize(), fixed);
        EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_TRUE(d.windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
        d.move(40, 30);
        // Handles the events of the move before the block ends and destroys the dialog.
        QApplication::processEvents();
    }
    EXPECT_TRUE(env.settings.contains(QStringLiteral("ProfileViewWin")));
    // The second dialog is never shown, so its position and size must already be set when the
    // constructor returns.
    ProfileViewerDialog again(nullptr, &task);
    EXPECT_EQ(again.pos(), QPoint(40, 30));
    EXPECT_EQ(again.minimumSize(), fixed);
    EXPECT_EQ(again.maximumSize(), fixed);
}

TEST(ProfileViewerDialog, HelpKeyOnlyWithTheHelpDocument)
{
    ViewerEnv env;
    DVTask task;
    const bool before = gHelpFilePresent;
    for (bool present : {false, true}) {
        // The flag is set before the dialog is built, so each round gets a new dialog that sees
        // its own value.
        gHelpFilePresent = present;
        ProfileViewerDialog d(nullptr, &task);
        // findChildren searches the whole tree of children, so a shortcut added to any nested
        // widget would also change this count.
        const QList<QShortcut*> keys = d.findChildren<QShortcut*>();
        ASSERT_EQ(keys.size(), present ? 1 : 0) << present;
        if (present) {
            EXPECT_EQ(keys[0]->key(), QKeySequence(Qt::Key_F1));
        }
    }
    gHelpFilePresent = before;
}

} // namespace
