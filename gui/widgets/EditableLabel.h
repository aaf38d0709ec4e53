#pragma once

#include <QChar>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

// A label that shows an integer value such as +35% and turns into an
// inline line edit when clicked. The typed text is checked while it is
// typed; Return, Enter or leaving the field commits it, rounded to the
// label's step, and a value different from the one shown when editing
// began is reported through valueEdited. There is no cancel: the edit stays
// open until its text is acceptable.
class EditableLabel : public QLabel
{
    Q_OBJECT

public:
    class Validator : public QValidator
    {
    public:
        explicit Validator(EditableLabel* label);
        State validate(QString& input, int& pos) const override;

    private:
        EditableLabel* m_label;
    };

    class Edit : public QLineEdit
    {
    public:
        explicit Edit(EditableLabel* label);

    protected:
        void wheelEvent(QWheelEvent* event) override;

    private:
        EditableLabel* m_label;
    };

    explicit EditableLabel(QWidget* parent = nullptr);

    // The label's text is not changed.
    void setValueParams(int minimum, int maximum, int step, QChar suffix = QChar());
    void setEditAdjustments(int left, int right);

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int step() const { return m_step; }
    QChar suffix() const { return m_suffix; }
    Edit* edit() const { return m_edit; }
    bool isEditing() const { return !m_edit->isHidden(); }

    // The text the label shows for a value: the number, the suffix, and a
    // plus sign before values of 0 or more when the range reaches below 0.
    QString valueText(int value) const;
    // The text without a trailing suffix character.
    QString withoutSuffix(const QString& text) const;

signals:
    void valueEdited(int value);

public slots:
    void onEditingFinished();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Edit* m_edit = nullptr;
    Validator* m_validator = nullptr;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_step = 1;
    int m_valueAtEditStart = 0;
    int m_editLeftAdjust = 0;
    int m_editRightAdjust = 0;
    QChar m_suffix;
    bool m_committing = false;
};
