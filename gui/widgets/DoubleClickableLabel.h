#pragma once

#include <QLabel>

// A label that reports every double click.
class DoubleClickableLabel : public QLabel
{
    Q_OBJECT

public:
    explicit DoubleClickableLabel(QWidget* parent = nullptr);

signals:
    void doubleClicked(QMouseEvent* event);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
