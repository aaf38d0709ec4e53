#pragma once
// Generated image folders for the image browser and batch dialog tests: a
// throw-away user (HOME, settings) and a folder whose sub-folders serve as
// the browser's volumes, with helpers that write real JPEG, PNG and TIFF
// files (optionally with EXIF facts), broken files and links.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTest>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/AppGlobals.h"
#include "shell/DVOpenSaveDirs.h"
#include "shell/DovrinOptions.h"
#include "shell/ShellTestEnv.h"
#include "core/settings/ApplicationNames.h"
#include "core/imagefiles/ImageIO.h"
#include "core/tiff/TiffImageFile.h"
#include "queue/FolderScanThread.h"
#include "queue/ImageDirModel.h"
#include "queue/ImageDirModelNode.h"
#include "support/RecordingModalResponder.h"

namespace imagefolders {

inline void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, uint16_t(v));
    Put16(out, uint16_t(v >> 16));
}

// A little-endian EXIF block: make and model in the main directory, an EXIF
// sub-directory with the ISO speed.
inline std::vector<uint8_t> ExifBlockWithIso(uint16_t iso)
{
    const std::string make = "Acme";       // 5 bytes with the 0: out of line
    const std::string model = "Shooter 5"; // 10 bytes: out of line
    std::vector<uint8_t> b = {'I', 'I'};
    Put16(b, 42);
    Put32(b, 8);
    // IFD0 at 8: three entries (make, model, EXIF pointer).
    const uint32_t ifd0Size = 2 + 3 * 12 + 4;
    const uint32_t makeAt = 8 + ifd0Size;
    const uint32_t modelAt = makeAt + 6;  // make padded to 6
    const uint32_t exifAt = modelAt + 10;
    Put16(b, 3);
    Put16(b, 271); Put16(b, 2); Put32(b, uint32_t(make.size() + 1)); Put32(b, makeAt);
    Put16(b, 272); Put16(b, 2); Put32(b, uint32_t(model.size() + 1)); Put32(b, modelAt);
    Put16(b, 34665); Put16(b, 4); Put32(b, 1); Put32(b, exifAt);
    Put32(b, 0);
    b.insert(b.end(), make.begin(), make.end());
    b.push_back(0);
    b.push_back(0);
    b.insert(b.end(), model.begin(), model.end());
    b.push_back(0);
    // EXIF IFD: ISO speed.
    Put16(b, 1);
    Put16(b, 34855); Put16(b, 3); Put32(b, 1); Put16(b, iso); Put16(b, 0);
    Put32(b, 0);
    return b;
}

inline bool GiveExif(Dovrin::ImageIO& image, const std::vector<uint8_t>& block)
{
    TiffImageFile file;
    try {
        file.openMemory(static_cast<const void*>(block.data()), int64_t(block.size()), "r");
        TiffDirectory* d = file.getDirectory(0);
        if (d == nullptr)
            return false;
        image.KeepExifDirectory(d);
        image.exif.Clear();
        image.ReadExifSummary(d);
        file.closeFile();
    } catch (...) {
        return false;
    }
    return image.exifDirectory != nullptr;
}

// Writes an image of w x h in the format of the path's extension; with
// `iso` > 0 it carries EXIF facts with that ISO.
inline bool WriteImage(const QString& path, int w, int h, ImageBitDepth depth = BitDepth8, bool grey = false,
                       int iso = 0)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    Dovrin::ImageIO image;
    if (!image.Allocate(w, h, depth, grey, false, true))
        return false;
    const int planes = grey ? 1 : 3;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int64_t i = int64_t(y) * w + x;
                const int v = (x * 7 + y * 3 + p * 50) % 256;
                if (depth == BitDepth8)
                    image.plane[p][i] = uint8_t(v);
                else if (depth == BitDepth16)
                    reinterpret_cast<uint16_t*>(image.plane[p])[i] = uint16_t(v * 257);
                else
                    reinterpret_cast<float*>(image.plane[p])[i] = float(v);
            }
    image.UpdateFingerprint();
    if (iso > 0 && !GiveExif(image, ExifBlockWithIso(uint16_t(iso))))
        return false;
    const QByteArray bytes = QFile::encodeName(path);
    return image.Save(bytes.constData(), iso > 0, true, false).code == 0;
}

inline bool WriteText(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QString Canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// Waits until `done` holds, processing events; false after `ms`.
inline bool WaitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// The child of a node by its shown name; null when absent.
inline ImageDirModelNode* ChildNamed(ImageDirModelNode* node, const QString& name)
{
    if (node == nullptr)
        return nullptr;
    const int n = node->childCount();
    for (int i = 0; i < n; ++i)
        if (node->child(i)->columnText(0).toString() == name)
            return node->child(i);
    return nullptr;
}

} // namespace imagefolders

// The recording responder that also answers the file choosers of the batch
// dialog, from a queue of paths (then empty: cancelled).
class BatchResponder : public RecordingModalResponder {
public:
    QStringList openFileAnswers;

    QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        return openFileAnswers.isEmpty() ? QString() : openFileAnswers.takeFirst();
    }
};

// A throw-away user with the application's options, settings store and
// last-used folders, and a volume folder under the temporary root.
class ImageFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.dir.isValid());
        volumes = env.root + QStringLiteral("/volumes");
        QDir().mkpath(volumes);
        settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                               Dovrin::OrganisationName, Dovrin::ApplicationName);
        gUserSettings = settings.get();
        options = std::make_unique<DovrinOptions>();
        options->load(settings.get());
        options->matchingFolder = env.root + QStringLiteral("/matching");
        QDir().mkpath(options->matchingFolder);
        gOptions = options.get();
        gOpenSaveDirs = &dirs;
        ImageDirModelNode::scanCheckIntervalMs = 100;
    }

    void TearDown() override
    {
        ImageDirModel::defaultVolumesFolder.clear();
        FolderScanThread::beforeEachFolderForTests = nullptr;
        ImageDirModelNode::scanCheckIntervalMs = 100;
        gOpenSaveDirs = nullptr;
        gOptions = nullptr;
        gUserSettings = nullptr;
    }

    // A path below the volume folder.
    QString vol(const QString& relative) const { return volumes + QLatin1Char('/') + relative; }

    ShellTestEnv env;
    QString volumes;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<DovrinOptions> options;
    DVOpenSaveDirs dirs;
    BatchResponder responder;
    ScopedModalResponder scopedResponder{&responder};
};
