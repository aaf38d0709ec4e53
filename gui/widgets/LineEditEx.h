#pragma once

#include <QLineEdit>

// A line edit that reports focus changes and counts the drags over it, so
// that a field can hide its hint while something is dragged onto it.
class LineEditEx : public QLineEdit
{
    Q_OBJECT

public:
    explicit LineEditEx(QWidget* parent = nullptr);

    // Drags that entered and have not yet left or dropped.
    int dragEnterCount() const { return m_dragEnterCount; }

signals:
    void focusChanged();
    void dragEnterCntChanged();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int m_dragEnterCount = 0;
};
