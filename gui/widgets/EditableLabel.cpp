/*
 * Switches a label between showing a number and editing it in a child line edit that stays hidden
 * while idle. Releasing the left button lays the edit over the label and fills it with the bare
 * number. The validator and the wheel handler read range, step and suffix from the label at each
 * call, so new parameters count at once. onEditingFinished snaps the number to the steps, writes
 * the label, hides the edit and reports a change.
 */
#include "widgets/EditableLabel.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

EditableLabel::Validator::Validator(EditableLabel* label) : QValidator(label), m_label(label) {}

QValidator::State EditableLabel::Validator::validate(QString& input, int&) const
{
    const QString text = m_label->withoutSuffix(input);
    const int minimum = m_label->minimum();
    const int maximum = m_label->maximum();
    // Unfinished input has to stay possible, or the user could not clear the field or begin with a
    // sign.
    if (text.isEmpty() || text == QLatin1String("+") || (text == QLatin1String("-") && minimum < 0))
        return Intermediate;
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok)
        return Invalid;
    if (v < 0 && minimum >= 0)
        return Invalid;
    if (v >= minimum && v <= maximum)
        return Acceptable;
    // Out of range: acceptable only as a prefix that more digits can still
    // bring into range.
    if (v < minimum)
        return v >= 0 ? Intermediate : Invalid;
    // With a range of 10 to 200, 5 may still become 50, but 300 can only grow. With -200 to -10,
    // -5 may still become -50, while a positive number only moves further away.
    return v < 0 ? Intermediate : Invalid;
}

EditableLabel::Edit::Edit(EditableLabel* label) : QLineEdit(label), m_label(label)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hide();
}

void EditableLabel::Edit::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QString old = text();
    const QString number = m_label->withoutSuffix(old);
    int c = 0;
    if (number != QLatin1String("+") && number != QLatin1String("-"))
        c = number.toInt(nullptr, 10);
    const int minimum = m_label->minimum();
    const int maximum = m_label->maximum();
    const int step = std::max(1, m_label->step());
    const QPoint delta = event->angleDelta();
    const int d = (delta.y() != 0 ? delta.y() : delta.x()) > 0 ? 1 : -1;
    // Steps count from the minimum: with minimum -100 and step 10, 35 gives 135 / 10 = 13, plus 1
    // is 14, so 40. The 64-bit arithmetic keeps wide int ranges from overflowing.
    int64_t v = int64_t(minimum) + ((int64_t(c) - minimum) / step + d) * step;
    // std::clamp requires that the minimum is not above the maximum.
    v = std::clamp<int64_t>(v, minimum, maximum);
    if (v == c)
        return;
    QString next = QString::number(v);
    // A plus sign or suffix is put back only if the user's text had one.
    if (v >= 0 && old.startsWith(QLatin1Char('+')))
        next.prepend(QLatin1Char('+'));
    if (!m_label->suffix().isNull() && old.endsWith(m_label->suffix()))
        next.append(m_label->suffix());
    setText(next);
}

EditableLabel::EditableLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    m_validator = new Validator(this);
    m_edit = new Edit(this);
    m_edit->setValidator(m_validator);
    connect(m_edit, &QLineEdit::editingFinished, this, &EditableLabel::onEditingFinished);
}

void EditableLabel::setValueParams(int minimum, int maximum, int step, QChar suffix)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_step = step;
    m_suffix = suffix;
}

void EditableLabel::setEditAdjustments(int left, int right)
{
    m_editLeftAdjust = left;
    m_editRightAdjust = right;
}

QString EditableLabel::withoutSuffix(const QString& text) const
{
    if (!m_suffix.isNull() && text.endsWith(m_suffix))
        return text.left(text.size() - 1);
    return text;
}

// With a range of -100 to 100 and the suffix %, 35 gives "+35%"; with 0 to 100 it gives "35%".
QString EditableLabel::valueText(int value) const
{
    QString text = QString::number(value);
    if (!m_suffix.isNull())
        text.append(m_suffix);
    if (m_minimum < 0 && value >= 0)
        text.prepend(QLatin1Char('+'));
    return text;
}

void EditableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    QRect r = rect();
    const int preferred = m_edit->sizeHint().height();
    if (preferred < r.height()) {
        // Centres the edit vertically: a height of 30 and a preferred height of 21 leave 9, of
        // which 4 go above and 5 below.
        const int f = r.height() - preferred;
        r.setTop(r.top() + f / 2);
        r.setBottom(r.bottom() - (f - f / 2));
    }
    // Both adjustments are added, so a positive left and a negative right value narrow the edit.
    r.setLeft(r.left() + m_editLeftAdjust);
    r.setRight(r.right() + m_editRightAdjust);
    m_edit->setGeometry(r);

    QString t = withoutSuffix(text());
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    // A label text that is no number counts as 0, so committing 0 over it emits nothing.
    m_valueAtEditStart = ok ? v : 0;
    m_edit->setText(t);
    m_edit->show();
    m_edit->selectAll();
    m_edit->setFocus(Qt::MouseFocusReason);
}

void EditableLabel::onEditingFinished()
{
    // Hiding the edit takes its focus away, which finishes editing again.
    if (m_committing || m_edit->isHidden())
        return;
    bool ok = false;
    const int v = withoutSuffix(m_edit->text()).toInt(&ok, 10);
    if (!ok)
        return;
    const int step = std::max(1, m_step);
    // With minimum 0 and step 5, 12 gives k = 2 and the value 10, while 13 gives 15. With a range
    // of 0 to 50 and step 30, 50 gives 60, which the check below brings back to 30.
    const float k = std::round(float(int64_t(v) - m_minimum) / float(step));
    int64_t value = int64_t(m_minimum) + int64_t(k) * step;
    // Rounding up may pass the maximum when the range is no whole number
    // of steps; the largest step not above the maximum is the nearest
    // value the range allows.
    if (value > m_maximum && m_maximum >= m_minimum)
        value = int64_t(m_minimum) + (int64_t(m_maximum) - m_minimum) / step * step;
    if (value < m_minimum)
        value = m_minimum;
    setText(valueText(int(value)));
    m_committing = true;
    m_edit->hide();
    m_committing = false;
    // Emitted last, so that a handler already finds the new label text and a closed edit.
    if (value != m_valueAtEditStart)
        emit valueEdited(int(value));
}
