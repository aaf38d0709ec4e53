#pragma once

#include "gpu/GPUSettings.h"

#include <QString>

class QSettings;

// The preferences shared by the viewer, profile matching, output and
// performance. Loaded from the user's settings store at start-up, edited by
// the preference dialogs, saved by them and at shut-down, and applied to the
// engine (thread count, GPU settings). DovrinCL reads the same keys.
class BaseOptions {
public:
    BaseOptions();
    virtual ~BaseOptions();

    virtual void save(QSettings* store);
    virtual void load(QSettings* store);
    // Hands the thread count and the GPU settings to the engine.
    virtual void apply();
    // Called once the application object and its style exist.
    void onApplicationCreated() {}

    bool allowOverwritingFiles = false;
    bool preserveFileTimestamp = false;
    int numThreads = 1;
    int defaultPresetIndex = 1;
    int outputBitDepth = 0;     // 0: 8, 1: 16 bits per channel, 2: as the input, 3: 32 bits
    QString suffix;
    int outputFormat = 2;       // ImageFileType: 2 JPEG, 3 TIFF, 4 PNG
    int jpegQuality = 91;
    int pngCompression = 6;
    bool storeModelImage = true;
    bool showProfilingWarnings = true;
    QString profileFolder;
    QString presetFolder;
    bool autoZoomToFit = true;
    bool showToolHints = true;
    bool preserveExif = true;
    QString matchingFolder;
    int devicePriority = 3;
    int isoPriority = 2;
    int compressionPriority = 1;
    int resolutionPriority = 1;
    int sharpnessPriority = 1;
    int exposurePriority = 1;
    bool matchFromImageFolder = false;
    int smartProfileKind = 0;
    GPUSettings gpuSettings;
    int navigatorPosition = 0;
};
