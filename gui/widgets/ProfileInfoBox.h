#pragma once

#include <QString>
#include <QWidget>

class NoiseProfile;

// Paints the summary of a device noise profile: which channels were
// clipped, the uniformity of each channel and the fine-tuning score.
class ProfileInfoBox : public QWidget
{
    Q_OBJECT

public:
    explicit ProfileInfoBox(QWidget* parent = nullptr);

    // 4 x the font's height + 12.
    int preferredHeight() const;

    // "not detected", or the clipped channels: "in B channel!",
    // "in R, B channels!" (not translated).
    static QString ClippingText(const NoiseProfile& profile);
    static bool IsClipped(const NoiseProfile& profile);

    // Not owned; set directly by the owner.
    const NoiseProfile* profile = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};
