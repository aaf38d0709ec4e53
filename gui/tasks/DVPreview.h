#pragma once
// Filters the area of the source that a page shows, in its own thread on a
// copy of the area; results of older requests are dropped by sequence
// number. With a frequency channel shown the area is widened to whole
// 96-pixel blocks and cut back afterwards.

#include <QEvent>
#include <QObject>
#include <QRect>

#include "widgets/Bool.h"

class DNThread;
class DVTask;
class Image;

class DVPreview : public QObject {
    Q_OBJECT
public:
    explicit DVPreview(QObject* parent = nullptr);
    ~DVPreview() override;

    void startPreview(DVTask* task, const QRect& area, int channel);
    void restart();
    void stop(bool wait);
    bool isRunning() const;
    // False from the start of a job until its finish has been handled on
    // this thread: the engine thread stops running a little before its
    // finish reaches us.
    bool isIdle() const { return thread == nullptr; }
    float progress() const;

    Image* result() const { return resultImage; }
    Image* freqResult() const { return freqImage; }
    QRect computedArea() const { return computed; }
    QRect requestedArea() const { return requested; }
    int requestedChannel() const { return channel; }
    uint32_t sourceFingerprint() const { return fingerprint; }
    int sequence() const { return sequenceNumber; }

    static QEvent::Type copyPreviewEventType();

public slots:
    void onFinishFilterPreview();

signals:
    void readyToStartPreview();
    void finishedFilterPreview(Bool success);
    void isRunningChanged();

protected:
    bool event(QEvent* e) override;

private:
    void deleteImages();
    static void cropTo(Image*& image, const QRect& from, const QRect& to);

    bool restartPending = false;
    DNThread* thread = nullptr;
    QRect requested;
    QRect working;
    QRect computed;
    int channel = 0;
    Image* freqImage = nullptr;
    Image* input = nullptr;
    Image* resultImage = nullptr;
    uint32_t fingerprint = 0;
    int sequenceNumber = 0;
};
