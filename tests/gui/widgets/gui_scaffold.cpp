#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

// The GUI test main must give every program a live application on a
// platform that can show widgets without a display.
TEST(GuiScaffold, ApplicationRunsOffscreen)
{
    ASSERT_NE(qApp, nullptr);
    QWidget w;
    w.resize(40, 30);
    w.show();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.grab().size(), QSize(40, 30));
}
