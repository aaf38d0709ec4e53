// The queue tab's time texts and its queue status bar.

#include <QProgressBar>

#include "queue/support/QueueTabFixture.h"

namespace {

TEST(QueueTabTimeText, HoursMinutesSeconds)
{
    const struct {
        float seconds;
        const char* text;
    } cases[] = {
        {3725.9f, "01:02:05"}, {9.99f, "00:00:09"},  {0.0f, "00:00:00"},    {360000.0f, "100:00:00"},
        {59.999f, "00:00:59"}, {60.0f, "00:01:00"}, {36000.0f, "10:00:00"}, {-4.0f, "00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FiltrationQueueForm::timeText(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST(QueueTabProgress, HalvesRoundAwayFromZero)
{
    // Eighths are exact in binary, so 0.125 and 0.625 give true halves, 12.5 and 62.5. Rounding
    // half to even would give 12 and 62 there and fail, while 37.5 and 87.5 come out the same
    // either way.
    const struct {
        float fraction;
        int percent;
    } cases[] = {{0.0f, 0}, {0.125f, 13}, {0.375f, 38}, {0.625f, 63}, {0.875f, 88}, {0.994f, 99}, {1.0f, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(FiltrationQueueForm::progressPercent(c.fraction), c.percent) << c.fraction;
}

TEST_F(QueueTabFixture, AnEmptyQueueShowsZeroes)
{
    make();
    EXPECT_EQ(form->queueLeftLabel->text(), QStringLiteral("00:00:00,"));
    EXPECT_EQ(form->totalElapsedLabel->text(), QStringLiteral("00:00:00,"));
    EXPECT_EQ(form->queueTodoLabel->text(), QStringLiteral("0"));
    EXPECT_EQ(form->totalDoneLabel->text(), QStringLiteral("0"));
    EXPECT_EQ(form->queueProgressBar->value(), 0);
    // The two time labels are as wide as their longest usual text.
    const int w = QFontMetrics(form->queueLeftLabel->font()).horizontalAdvance(QStringLiteral("00:00:00,"));
    // The expected width is measured in the label's own font, so the check holds on machines with
    // other fonts.
    EXPECT_EQ(form->queueLeftLabel->width(), w);
    EXPECT_EQ(form->totalElapsedLabel->width(), w);
    EXPECT_TRUE(form->readStatusLabel->text().isEmpty());
    EXPECT_TRUE(form->writeStatusLabel->text().isEmpty());
}

// The bar follows every status update of the queue: tasks left and done
// counted from the task states, progress rounded half away from zero.
TEST_F(QueueTabFixture, TheBarFollowsTheQueue)
{
    QueueTask* a = addLoaded();
    QueueTask* b = addLoaded();
    QueueTask* c = addLoaded();
    // Two tasks get a profile but no run, and the third is made done, which gives the 2 and the 1
    // expected below.
    ASSERT_TRUE(giveProfile(a));
    ASSERT_TRUE(giveProfile(b));
    ASSERT_TRUE(makeDone(c, true));
    make();
    // Emitted by hand, so the labels are checked after an update whatever the set-up calls sent.
    emit manager->queueStatusUpdated();
    const QueueStatus status = manager->getQueueStatus();
    EXPECT_EQ(form->queueTodoLabel->text(), QString::number(status.pendingTasks));
    EXPECT_EQ(form->queueTodoLabel->text(), QStringLiteral("2"));
    EXPECT_EQ(form->totalDoneLabel->text(), QStringLiteral("1"));
    const int expected = FiltrationQueueForm::progressPercent(status.progress);
    EXPECT_EQ(form->queueProgressBar->value(), expected);
    // The strict bounds keep the equality above meaningful: with an expected value of 0, a bar
    // that never moved would pass too.
    EXPECT_GT(expected, 0);
    EXPECT_LT(expected, 100);
}

}  // namespace
