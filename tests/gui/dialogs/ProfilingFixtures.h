#pragma once
// Fixtures of the batch profiler and calibration-target tests: shots of the
// painted target, blurred as a camera focused at infinity takes them and
// with Gaussian noise, saved as PNG or as JPEG with a hand-built EXIF block;
// a responder that also answers the save-file chooser; running a batch to
// its end.

#include <QCoreApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <string>
#include <vector>

#include "core/support/ExifBlockBuilder.h"
#include "dialogs/BatchProfilerDialog.h"
#include "dialogs/BatchProfilerThread.h"
#include "dialogs/CalibrationTargetPainter.h"
#include "noise/profile/NoiseProfile.h"
#include "support/RecordingModalResponder.h"

namespace profiling_test {

// The area search in calibration-target mode needs shots of about 720
// pixels width or more.
constexpr int ShotWidth = 768;
constexpr int ShotHeight = 576;

inline QImage NoisyTarget(int width, int height, double sigma, unsigned seed)
{
    return NoisyCalibrationShot(width, height, sigma, seed);
}

inline void MakeParent(const QString& path) { QDir().mkpath(QFileInfo(path).absolutePath()); }

inline bool WritePng(const QString& path, const QImage& image)
{
    MakeParent(path);
    return image.save(path, "PNG");
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    MakeParent(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An EXIF block with Make, Model and ISO.
inline std::vector<uint8_t> ExifBlock(const std::string& make, const std::string& model, uint16_t iso)
{
    ExifBlockBuilder builder;
    builder.Ascii(271, make).Ascii(272, model).ExifShort(34855, {iso});
    return builder.Build();
}

// A JPEG with the block as its "Exif" APP1 segment right after SOI.
inline bool WriteJpegWithExif(const QString& path, const QImage& image, const std::vector<uint8_t>& exif)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 95) || jpeg.size() < 2)
        return false;
    QByteArray app1("Exif\0\0", 6);
    app1.append(reinterpret_cast<const char*>(exif.data()), qsizetype(exif.size()));
    const int length = int(app1.size()) + 2;
    QByteArray segment;
    segment.append(char(0xFF)).append(char(0xE1)).append(char(length >> 8)).append(char(length & 0xFF));
    segment.append(app1);
    jpeg.insert(2, segment);
    return WriteBytes(path, jpeg);
}

// Loads a saved profile; the load code, 0 on success.
inline int LoadProfile(const QString& path, NoiseProfile& profile)
{
    bool needsRebuild = false;
    return profile.Load(QFile::encodeName(path).constData(), needsRebuild);
}

// Every line of the log.
inline QStringList LogLines(const BatchProfilerDialog& dialog)
{
    return dialog.logTextEdit->toPlainText().split(QLatin1Char('\n'));
}

// Handles events until the batch thread has gone (its finish handled) or
// the time is up; true when it has gone.
inline bool WaitForBatch(BatchProfilerDialog& dialog, int timeoutMs = 240000)
{
    QElapsedTimer clock;
    clock.start();
    while (dialog.thread() && clock.elapsed() < timeoutMs)
        QTest::qWait(20);
    return dialog.thread() == nullptr;
}

// Answers the save-file chooser too: the next answer of `saveAnswers`, else
// empty (cancelled).
class ProfilingResponder : public RecordingModalResponder {
public:
    QStringList saveAnswers;
    QStringList saveRequests; // the proposed paths
    QStringList saveCaptions;
    QStringList saveFilters;

    QString getSaveFileName(QWidget*, const QString& caption, const QString& path, const QString& filter,
                            QString*, QFileDialog::Options) override
    {
        saveRequests << path;
        saveCaptions << caption;
        saveFilters << filter;
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
};

} // namespace profiling_test
