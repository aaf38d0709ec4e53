#pragma once

#include "widgets/ZoomView.h"

// The output page's view: the filtered result over the whole source with a
// "Filtered"/"Original" caption and the filtering progress; holding the left
// button shows the source.
class OutputPageView : public ZoomView {
    Q_OBJECT
public:
    explicit OutputPageView(QWidget* parent = nullptr);

    void setDstImage(const Image* image);
    void setProgress(int percent);
    int progress() const { return m_progress; }
    ZoomViewLabelGraphicsItem* outputCaption() const { return m_outputCaption; }

    void cursorShape(int& shape, QString& pixmapPath, int& hotX, int& hotY) override;
    void updateCaption() override;
    bool isModeImagePending() override;
    void syncWith(ZoomView* other, const DependentViewLink& link) override;
    void viewportMousePress(QMouseEvent* event, bool& handled) override;
    void setSrcImage(const Image* src, const Image* mask = nullptr, const QRect& maskRect = QRect()) override;
    bool isIdle() override;

protected slots:
    void onVisibleAreaChanged(Bool busy) override;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void updateOutputCaption();
    // Shows the filtered image (true) or the source (false) while held.
    void showFiltered(bool on);

    ZoomViewLabelGraphicsItem* m_outputCaption = nullptr;
    int m_progress = -1;
};
