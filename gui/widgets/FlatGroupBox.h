#pragma once

#include <QColor>
#include <QWidget>

// A titled group frame drawn as the title followed by an etched line, in
// place of the style's boxed group.
class FlatGroupBox : public QWidget
{
    Q_OBJECT

public:
    explicit FlatGroupBox(QWidget* parent = nullptr);
    explicit FlatGroupBox(const QString& title, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    // Top contents margin: the font's height with a title, 2 without.
    void updateMargins();

public slots:
    void onStylistStyleChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void init();

    QString m_title;
    QColor m_darkLineColor;
    QColor m_lightLineColor;
};
