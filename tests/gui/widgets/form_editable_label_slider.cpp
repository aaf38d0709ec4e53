/*
 * Drives small input widgets with synthetic mouse, wheel, key and drag events and compares their
 * text, values and signals with worked results. The label cases share a fixture that shows an
 * active window, opens the inline edit with a click and types into it; the value parameters have
 * to be set before that click. The slider, button and menu cases build their widget on the stack
 * and need no window around it. Signal spies are created before the action they watch, so their
 * counts also prove that refused or unchanged input stays silent.
 */
#include <QAction>
#include <QMenu>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "FormTestUtil.h"
#include "widgets/DoubleClickableLabel.h"
#include "widgets/EditableLabel.h"
#include "widgets/LineEditEx.h"
#include "widgets/LinkLabel.h"
#include "widgets/MenuButton.h"
#include "widgets/PreciseSlider.h"
#include "widgets/SquareButton.h"

using namespace formtest;

namespace {

// A window holding the label, so that the inline edit can take the focus.
struct FormEditableLabel : ::testing::Test {
    QWidget window;
    // Owned by the window as its child, so the fixture never deletes it.
    EditableLabel* label = nullptr;

    void SetUp() override
    {
        window.resize(200, 60);
        label = new EditableLabel(&window);
        label->setGeometry(10, 10, 80, 30);
        // Keyboard focus goes to widgets of the active window, so the window is shown and made
        // active here. Without this the inline edit could miss its keys and the focus loss that
        // LeavingTheFieldCommitsToo relies on.
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }

    // Range, step and suffix come first because the click turns the shown text into the number
    // being edited. The point (20, 15) is in the label's own coordinates and lies inside its 80 by
    // 30 area.
    void open(int minimum, int maximum, int step, QChar suffix, const QString& shown)
    {
        label->setValueParams(minimum, maximum, step, suffix);
        label->setText(shown);
        Release(label, QPoint(20, 15));
    }

    // Types over the selection the way a user would, key by key, so that
    // the validator sees every intermediate text.
    void type(const QString& text)
    {
        // The old text is removed first, so the first key is judged as the start of a new number
        // and not as an addition to the old one. An empty argument just clears the field.
        label->edit()->selectAll();
        label->edit()->del();
        QTest::keyClicks(label->edit(), text);
    }

    void pressReturn() { QTest::keyClick(label->edit(), Qt::Key_Return); }
};

} // namespace

// Steps are 5 apart, so 37 goes back to 35, which is the old value and gives no signal, while 38
// goes to 40 and is reported once.
TEST_F(FormEditableLabel, ClickOpensTheNumberAndReturnCommitsRoundedToTheStep)
{
    QSignalSpy edited(label, &EditableLabel::valueEdited);
    open(-100, 100, 5, QLatin1Char('%'), QStringLiteral("+35%"));
    ASSERT_TRUE(label->isEditing());
    // The edit holds the bare number; the plus sign and the suffix come back when the value is
    // committed.
    EXPECT_EQ(label->edit()->text(), QStringLiteral("35"));
    // The whole number is selected, so a user's first key replaces it.
    EXPECT_EQ(label->edit()->selectedText(), QStringLiteral("35"));
    Dump(&window, "editable_label_open");

    type(QStringLiteral("37"));
    pressReturn();
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(label->text(), QStringLiteral("+35%"));
    EXPECT_EQ(edited.count(), 0);

    Release(label, QPoint(20, 15));
    type(QStringLiteral("38"));
    pressReturn();
    EXPECT_EQ(label->text(), QStringLiteral("+40%"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited[0][0].toInt(), 40);

    // Other buttons and releases outside the label do not open the edit.
    Release(label, QPoint(20, 15), Qt::RightButton);
    // The label is 80 wide, so x = 200 is well outside it.
    Release(label, QPoint(200, 15));
    EXPECT_FALSE(label->isEditing());
}

// A key is refused when the text it makes could not grow into a valid number. Text that is merely
// unfinished stays, but Return does not commit it.
TEST_F(FormEditableLabel, ValidatorRefusesWhatNoMoreTypingCanRepair)
{
    QSignalSpy edited(label, &EditableLabel::valueEdited);
    open(0, 100, 1, QChar(), QStringLiteral("50"));
    type(QStringLiteral("-"));
    EXPECT_EQ(label->edit()->text(), QString());
    // The keys 1 and 5 pass, but 150 is above 100 and more digits would only raise it, so the last
    // key is dropped and 15 remains.
    type(QStringLiteral("150"));
    EXPECT_EQ(label->edit()->text(), QStringLiteral("15"));
    // An empty field is unfinished rather than wrong, so Return leaves the edit open. It also has
    // to stay open for the table below, which asks its validator directly.
    type(QString());
    pressReturn();
    EXPECT_TRUE(label->isEditing());

    // Intermediate means that further typing can still reach the range: 5 can become 50 in
    // 10..100, and -1 can become -10 in -100..-5. Invalid means it cannot: -200 is already below
    // -100, and a minus has no use where the minimum is 0. The suffix may be typed along, as in
    // 100%.
    const struct {
        int minimum, maximum;
        const char* text;
        QValidator::State state;
    } cases[] = {
        {0, 100, "", QValidator::Intermediate},     {0, 100, "+", QValidator::Intermediate},
        {0, 100, "-", QValidator::Invalid},         {-100, 100, "-", QValidator::Intermediate},
        {0, 100, "x", QValidator::Invalid},         {0, 100, "-3", QValidator::Invalid},
        {0, 100, "100%", QValidator::Acceptable},   {10, 100, "5", QValidator::Intermediate},
        {-100, -5, "-1", QValidator::Intermediate}, {-100, -5, "-200", QValidator::Invalid},
        {0, 100, "150", QValidator::Invalid},       {-100, -5, "-50", QValidator::Acceptable},
    };
    for (const auto& c : cases) {
        // The range changes while the edit is open, and the validator has to follow it without a
        // new click.
        label->setValueParams(c.minimum, c.maximum, 1, QLatin1Char('%'));
        QString text = QString::fromLatin1(c.text);
        // The validator takes text and position by reference and may change them, so both are
        // fresh variables in each round.
        int pos = 0;
        EXPECT_EQ(label->edit()->validator()->validate(text, pos), c.state) << c.minimum << " " << c.text;
    }
    EXPECT_EQ(edited.count(), 0);
}

// With a range of -100..-5, the text -1 is above the maximum yet is the start of valid numbers
// such as -12. Return must therefore keep the edit open instead of committing or clamping.
TEST_F(FormEditableLabel, IntermediateNegativeTextWaitsForMoreDigits)
{
    QSignalSpy edited(label, &EditableLabel::valueEdited);
    open(-100, -5, 5, QChar(), QStringLiteral("-50"));
    type(QStringLiteral("-1"));
    EXPECT_EQ(label->edit()->text(), QStringLiteral("-1"));
    pressReturn();
    EXPECT_TRUE(label->isEditing());
    // The digit is added to the kept -1, giving -12. That is 2 away from -10 and 3 away from -15,
    // so -10 is committed.
    QTest::keyClicks(label->edit(), QStringLiteral("2"));
    pressReturn();
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(label->text(), QStringLiteral("-10"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited[0][0].toInt(), -10);
}

// One wheel notch moves the open edit by one step, here 35 to 40, and the text keeps the form it
// had: a plus and a percent sign stay if they were there.
TEST_F(FormEditableLabel, WheelStepsTheOpenEditWithinTheRange)
{
    open(-100, 100, 5, QLatin1Char('%'), QStringLiteral("+35%"));
    Wheel(label->edit(), QPoint(5, 5), 120);
    EXPECT_EQ(label->edit()->text(), QStringLiteral("40"));
    label->edit()->setText(QStringLiteral("+100%"));
    Wheel(label->edit(), QPoint(5, 5), 120);
    // At the maximum the text is left exactly as it was.
    EXPECT_EQ(label->edit()->text(), QStringLiteral("+100%"));
    Wheel(label->edit(), QPoint(5, 5), -120);
    EXPECT_EQ(label->edit()->text(), QStringLiteral("+95%"));
    // A lone minus holds no number and counts as 0, so one step down gives -5.
    label->edit()->setText(QStringLiteral("-"));
    Wheel(label->edit(), QPoint(5, 5), -120);
    EXPECT_EQ(label->edit()->text(), QStringLiteral("-5"));
}

TEST_F(FormEditableLabel, LeavingTheFieldCommitsToo)
{
    QLineEdit* other = new QLineEdit(&window);
    other->setGeometry(100, 10, 80, 30);
    // A child added to a window that is already shown stays hidden until it is shown itself, and a
    // hidden widget cannot take the focus.
    other->show();
    QSignalSpy edited(label, &EditableLabel::valueEdited);
    open(-100, 100, 5, QLatin1Char('%'), QStringLiteral("-20%"));
    EXPECT_EQ(label->edit()->text(), QStringLiteral("-20"));
    type(QStringLiteral("-12"));
    // Moving the focus away commits just as Return does: -12 is rounded to -10 and reported once.
    other->setFocus();
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(label->text(), QStringLiteral("-10%"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited[0][0].toInt(), -10);
}

TEST_F(FormEditableLabel, CommitNeverRoundsPastTheMaximum)
{
    QSignalSpy edited(label, &EditableLabel::valueEdited);
    // 0..98 in steps of 5: 97 would round to 95, 98 to 100 past the end.
    open(0, 98, 5, QChar(), QStringLiteral("50"));
    // The validator accepts 98 because it is within the range; the limit applies to the rounding,
    // which has to fall back to 95, the last whole step.
    type(QStringLiteral("98"));
    pressReturn();
    EXPECT_EQ(label->text(), QStringLiteral("95"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited[0][0].toInt(), 95);
}

// The underlying slider counts positions from 0, and a precise value is the minimum plus position
// times step. Range and step must fit together, so a change that would leave a partial step, or an
// empty range, is refused and the old setting stays.
TEST(FormEditableLabelSlider, PreciseSliderKeepsWholeStepsOfItsOwnRange)
{
    PreciseSlider s(Qt::Horizontal);
    QSignalSpy changed(&s, &PreciseSlider::preciseValueChanged);
    s.setPreciseMinimum(-100);
    s.setPreciseMaximum(100);
    s.setPreciseStep(5);
    EXPECT_EQ(s.minimum(), 0);
    EXPECT_EQ(s.maximum(), 40); // 41 positions
    // 7 is 107 above the minimum, or 21.4 steps; position 21 stands for -100 + 21 * 5 = 5.
    s.setPreciseValue(7);
    EXPECT_EQ(s.preciseValue(), 5);
    s.setPreciseValue(-101);
    EXPECT_EQ(s.preciseValue(), -100);

    s.setPreciseValue(5);
    s.setPreciseStep(3); // 200 is no multiple of 3
    EXPECT_EQ(s.preciseStep(), 5);
    // 200 / 4 gives 50 positions. The value 5 is no longer on a step, as 105 / 4 = 26.25, so it
    // moves to position 26, which is 4.
    s.setPreciseStep(4);
    EXPECT_EQ(s.preciseStep(), 4);
    EXPECT_EQ(s.preciseValue(), 4);
    EXPECT_EQ(s.maximum(), 50);

    s.setPreciseValue(60);
    // Clears the signals of the earlier changes, so that what follows comes from the lowered
    // maximum alone: 60 lies above 20 and is pulled down with a report.
    changed.clear();
    s.setPreciseMaximum(20);
    EXPECT_EQ(s.preciseValue(), 20);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last()[0].toInt(), 20);
    s.setPreciseMaximum(-101); // below the minimum
    s.setPreciseMinimum(-99);  // 119 is no multiple of 4
    EXPECT_EQ(s.preciseMaximum(), 20);
    EXPECT_EQ(s.preciseMinimum(), -100);

    // The wheel moves one step whatever the delta and stops at the ends.
    Wheel(&s, QPoint(2, 2), 360);
    EXPECT_EQ(s.preciseValue(), 20);
    Wheel(&s, QPoint(2, 2), -30);
    EXPECT_EQ(s.preciseValue(), 16);
    EXPECT_EQ(changed.last()[0].toInt(), 16);
}

TEST(FormEditableLabelSlider, SquareButtonMirrorsItsAction)
{
    QAction action(QStringLiteral("Pause"));
    action.setToolTip(QStringLiteral("Pause the queue"));
    action.setChecked(true); // not checkable: stays unchecked
    SquareButton b;
    b.setAction(&action);
    EXPECT_EQ(b.text(), QStringLiteral("Pause"));
    EXPECT_EQ(b.toolTip(), QStringLiteral("Pause the queue"));
    EXPECT_FALSE(b.isCheckable());
    EXPECT_FALSE(b.isChecked());

    action.setCheckable(true);
    action.setChecked(true);
    EXPECT_TRUE(b.isCheckable());
    EXPECT_TRUE(b.isChecked());
    b.resize(80, 30);
    Dump(&b, "square_button");
    action.setEnabled(false);
    EXPECT_FALSE(b.isEnabled());
    // A disabled button ignores click(), so the action is enabled again before the click below.
    action.setEnabled(true);

    // A click fires triggered with the button's state and leaves the
    // action's own checked state alone.
    QSignalSpy triggered(&action, &QAction::triggered);
    // The button was checked, so the click turns it off and triggered carries false. The action
    // keeps its own checked state, and the two differ from here on.
    b.click();
    ASSERT_EQ(triggered.count(), 1);
    EXPECT_FALSE(triggered[0][0].toBool());
    EXPECT_TRUE(action.isChecked());

    // From here only the text follows the action; the tool tip stays at what was copied before.
    b.setActionSyncParams(SquareButton::SyncText);
    action.setText(QStringLiteral("Resume"));
    action.setToolTip(QStringLiteral("changed"));
    EXPECT_EQ(b.text(), QStringLiteral("Resume"));
    EXPECT_EQ(b.toolTip(), QStringLiteral("Pause the queue"));

    // Detaching keeps the last text on the button, but later changes to the action and clicks on
    // the button no longer pass between them.
    b.setAction(nullptr);
    action.setText(QStringLiteral("Gone"));
    b.click();
    EXPECT_EQ(b.text(), QStringLiteral("Resume"));
    EXPECT_EQ(triggered.count(), 1);
}

TEST(FormEditableLabelSlider, SmallLabelsAndTheDragCountingEdit)
{
    LinkLabel link;
    link.resize(80, 20);
    // The tool tip doubles as the link address that linkActivated reports. Only the last of the
    // three releases below is a left one inside the label.
    link.setToolTip(QStringLiteral("https://example.org/page"));
    QSignalSpy activated(&link, &QLabel::linkActivated);
    Release(&link, QPoint(5, 5), Qt::RightButton);
    Release(&link, QPoint(500, 5));
    Release(&link, QPoint(5, 5));
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toString(), QStringLiteral("https://example.org/page"));

    // A spy can record an argument only if its type is known to the meta-type system, so the
    // registration comes before the spy.
    qRegisterMetaType<QMouseEvent*>();
    DoubleClickableLabel dbl;
    QSignalSpy doubled(&dbl, &DoubleClickableLabel::doubleClicked);
    Send(&dbl, QEvent::MouseButtonDblClick, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(doubled.count(), 1);

    LineEditEx edit;
    edit.show();
    QSignalSpy dragCount(&edit, &LineEditEx::dragEnterCntChanged);
    // The drag events do not own the data, so it is declared before them and outlives them.
    QMimeData mime;
    mime.setText(QStringLiteral("/a/b"));
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &enter);
    EXPECT_EQ(edit.dragEnterCount(), 1);
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &drop);
    EXPECT_EQ(edit.dragEnterCount(), 0);
    // One signal for the count going from 0 to 1 on entering, and one for its return to 0 on the
    // drop.
    EXPECT_EQ(dragCount.count(), 2);
}

// A code is looked up within its group, and group 0 is meant when none is given. Each group has
// its own current code, which is -1 until one is chosen.
TEST(FormEditableLabelSlider, MenuButtonKeepsOneCurrentCodePerGroup)
{
    MenuButton b;
    QSignalSpy changed(&b, &MenuButton::currentChanged);
    b.insertMenuAction(nullptr, 0, QStringLiteral("25%"));
    b.insertMenuAction(nullptr, 1, QStringLiteral("50%"));
    QAction* full = b.insertMenuAction(nullptr, 2, QStringLiteral("100%"), true, true);
    b.insertMenuAction(nullptr, 7, QStringLiteral("Side by side"), false, false, QString(), 1);
    b.setTextSuffix(QStringLiteral(" zoom"));
    EXPECT_EQ(b.currentAction(), -1);
    // Nothing is chosen yet, so the text is the suffix alone.
    EXPECT_EQ(b.text(), QStringLiteral(" zoom"));

    b.setCurrentAction(1);
    EXPECT_EQ(b.currentAction(), 1);
    EXPECT_EQ(b.text(), QStringLiteral("50% zoom"));
    b.adjustSize();
    Dump(&b, "menu_button");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 1);
    EXPECT_EQ(changed[0][1].toInt(), 0);

    // Unknown codes, and codes of another group, change nothing.
    b.setCurrentAction(5);
    b.setCurrentAction(7);
    EXPECT_EQ(b.currentAction(), 1);
    EXPECT_EQ(changed.count(), 1);
    // The current code again: no signal.
    b.setCurrentAction(1);
    EXPECT_EQ(changed.count(), 1);

    b.setCurrentAction(7, 1);
    EXPECT_EQ(b.currentAction(1), 7);
    EXPECT_EQ(b.currentAction(), 1);
    EXPECT_EQ(changed.count(), 2);

    // Choosing from the menu; held signals stay quiet.
    full->trigger();
    EXPECT_EQ(b.currentAction(), 2);
    EXPECT_TRUE(full->isChecked());
    EXPECT_FALSE(b.actionFor(1)->isChecked());
    b.signalsHeld = 1;
    b.setCurrentAction(0);
    // The change to 0 took place without a signal, so the count stays at 3; the wheel below starts
    // from that 0.
    EXPECT_EQ(changed.count(), 3);
    b.signalsHeld = 0;

    // The wheel: up selects the next code, and stops where codes end.
    formtest::Wheel(&b, QPoint(2, 2), 120);
    EXPECT_EQ(b.currentAction(), 1);
    formtest::Wheel(&b, QPoint(2, 2), 120);
    // The second of these two notches finds no code after 2 in group 0 and does not run on into
    // group 1, where 7 is.
    formtest::Wheel(&b, QPoint(2, 2), 120);
    EXPECT_EQ(b.currentAction(), 2);
    b.wheelReversed = true;
    formtest::Wheel(&b, QPoint(2, 2), 120);
    EXPECT_EQ(b.currentAction(), 1);
    b.wheelEnabled = false;
    // Reversed, this notch would select 2, so staying at 1 shows that the switch stops the wheel.
    formtest::Wheel(&b, QPoint(2, 2), -120);
    EXPECT_EQ(b.currentAction(), 1);

    // Hiding the only action between two separators leaves one separator
    // between the groups of visible items.
    b.setActionsVisible({2}, false);
    EXPECT_FALSE(full->isVisible());
    int shownSeparators = 0;
    for (QAction* a : b.buttonMenu()->actions())
        if (a->isSeparator() && a->isVisible())
            ++shownSeparators;
    EXPECT_EQ(shownSeparators, 1);
    b.setActionsVisible({2}, true);
    // Names the codes of group 0 only; 2 in the same group and 7 in group 1 stay enabled.
    b.setActionsEnabled({0, 1}, false);
    EXPECT_FALSE(b.actionFor(0)->isEnabled());
    EXPECT_TRUE(b.actionFor(2)->isEnabled());
    EXPECT_TRUE(b.actionFor(7, 1)->isEnabled());
}
