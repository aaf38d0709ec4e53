#pragma once

#include <QLabel>

// A label that opens the full address kept in its tool tip: a left-button
// release inside it emits linkActivated(toolTip()).
class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LinkLabel(QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
