#pragma once
// The frequency-component image of one channel of a task's source, computed
// on request in its own thread for the viewer's frequency modes.

#include <QObject>

#include "core/image/Image.h"
#include "noise/preset/FilterPreset.h"
#include "noise/profile/NoiseProfile.h"

class DNThread;

class FreqImage : public QObject {
    Q_OBJECT
public:
    explicit FreqImage(QObject* parent = nullptr);
    ~FreqImage() override;

    void setChannel(int channel);
    bool startCalculation();

    const Image* result() const { return &image; }
    int channel() const { return currentChannel; }
    bool isOutOfDate() const { return outOfDate; }
    bool inProgress() const { return thread != nullptr; }

public slots:
    void onImageChanged(Image* source);
    void threadFinished();

signals:
    void freqImageChanged();
    void allocateFailed();
    void inProgressChanged();

private:
    bool sourceUsable() const;
    void stopOwnThread();
    void allocateResult(int newChannel);

    NoiseProfile profile;
    FilterPreset settings;
    Image* source = nullptr;
    int currentChannel = 0;
    int64_t allocatedSize = 0;
    Image image;
    bool outOfDate = false;
    DNThread* thread = nullptr;
    bool stopping = false;
};
