/*
 * Moves the program's preferences between a QSettings store and the option fields, and passes the
 * thread and GPU choices on to the engine. Loading gives each key it reads a default and corrects
 * a few output values, and saving writes the fields back under the same key names. Both touch the
 * GPU keys only while ActiveGPUSettings is enabled. Loaded thread and device choices take effect
 * when apply runs, whereas the pinned-memory limits reach the engine's shared values during load
 * itself.
 */
#include "app/BaseOptions.h"

#include "app/AppGlobals.h"
#include "app/DVSystemData.h"
#include "app/GPULayer.h"
#include "app/SettingsStore.h"
#include "app/SystemSetup.h"

#include "core/Memory.h"
#include "core/ProcessorCount.h"

#include <algorithm>

namespace {

// The processor count that bounds the thread count: the one start-up found,
// else the engine's own.
int ProcessorLimit()
{
    if (gSystemData)
        return gSystemData->cpuCount;
    return MachineProcessorCount();
}

int InRange(int value, int low, int high, int fallback)
{
    // Both bounds are valid values. A value outside them gives the fallback and not the nearest
    // bound: a stored JPEG quality of 101 with the range 50 to 100 becomes 91, not 100.
    return value < low || value > high ? fallback : value;
}

} // namespace

BaseOptions::BaseOptions()
    : gpuSettings(ActiveGPUSettings)
{
}

BaseOptions::~BaseOptions() = default;

void BaseOptions::load(QSettings* store)
{
    autoZoomToFit = ReadSettingBool(store, "AutoZoomToFit", true);
    showToolHints = ReadSettingBool(store, "ShowToolHints", true);
    navigatorPosition = ReadSettingInt(store, "NavigatorPosition", 0);
    defaultPresetIndex = 1;
    storeModelImage = ReadSettingBool(store, "StoreNModelImage", true);
    showProfilingWarnings = ReadSettingBool(store, "ShowProfilingWarnings", true);
    // The default is the field's present value, so a missing key leaves the field as it was, while
    // the other defaults here do not depend on the object.
    smartProfileKind = ReadSettingInt(store, "SmartProfileKind", smartProfileKind);
    // Serves as the default for two keys, the matching folder here and the profile folder at the
    // end. Without start-up data it is empty.
    const QString profiles = gSystemData ? gSystemData->profilesFolder : QString();
    matchingFolder = ReadSettingPath(store, "MatchingProfileDir", profiles);
    matchFromImageFolder = ReadSettingBool(store, "MatchProfileFromImageDir", false);
    devicePriority = ReadSettingInt(store, "DevicePriority", 3);
    isoPriority = ReadSettingInt(store, "ISOPriority", 2);
    compressionPriority = ReadSettingInt(store, "CompressionPriority", 1);
    resolutionPriority = ReadSettingInt(store, "ResolutionPriority", 1);
    sharpnessPriority = ReadSettingInt(store, "SharpnessPriority", 1);
    exposurePriority = ReadSettingInt(store, "ExposurePriority", 1);
    allowOverwritingFiles = ReadSettingBool(store, "AllowOverwritingFiles", false);
    preserveFileTimestamp = ReadSettingBool(store, "PreserveFileTimestamp", false);
    suffix = ReadSettingString(store, "FilteredSuffix", "_filtered");
    preserveExif = ReadSettingBool(store, "PreserveEXIF", true);
    // The output defaults: out-of-range values give the defaults.
    const int depth = ReadSettingInt(store, "DefOutputBitDepth", 0);
    // The accepted depths 0 and 2 have a gap between them, which a range test cannot express, so a
    // stored 1 falls back to 0.
    outputBitDepth = depth == 0 || depth == 2 ? depth : 0;
    outputFormat = InRange(ReadSettingInt(store, "DefOutputFormat", 2), 2, 4, 2);
    jpegQuality = InRange(ReadSettingInt(store, "DefJpegQuality", 91), 50, 100, 91);
    pngCompression = InRange(ReadSettingInt(store, "DefPngCompression", 6), 0, 9, 6);
    // The count is not bounded here. The apply method limits it to the processors, so the stored
    // figure survives a load and save unchanged.
    numThreads = ReadSettingInt(store, "NumThreads", MachinePhysicalCoreCount());

    if (ActiveGPUSettings.enabled) {
        // Takes a fresh copy before the text is parsed, because the share defaults below depend on
        // its CUDA device count.
        gpuSettings = ActiveGPUSettings;
        const QString text = ReadSettingString(store, "GPUDevices", QString());
        int shares[GPUSettings::MaxDevices];
        // Default shares by device index: with two CUDA devices the entries 0 and 1 get 100 and
        // the remaining ones get 90.
        for (int i = 0; i < GPUSettings::MaxDevices; ++i)
            shares[i] = i < gpuSettings.cudaDeviceCount ? 100 : 90;
        GPUDevicesFromText(text.toStdString(), gpuSettings, shares);
        gpuSettings.useOnlyGPU = ReadSettingBool(store, "UseOnlyGPU", false) ? 1 : 0;
        bool found = false;
        // The -1 is only a filler for a missing key. The found flag decides, so without the key
        // the engine keeps its present limit.
        const int cudaCap = ReadSettingInt(store, "MallocMaxTotalPinnedCUDAMB", -1, &found);
        if (found)
            MaxTotalPinnedBytes[0].store(PinnedLimitFromMegabytes(cudaCap));
        const int openclCap = ReadSettingInt(store, "MallocMaxTotalPinnedOCLMB", -1, &found);
        if (found)
            MaxTotalPinnedBytes[1].store(PinnedLimitFromMegabytes(openclCap));
    }

    const QString presets = gSystemData ? gSystemData->presetsFolder : QString();
    profileFolder = ReadSettingPath(store, "ProfileDir", profiles);
    presetFolder = ReadSettingPath(store, "PresetDir", presets);
}

void BaseOptions::save(QSettings* store)
{
    WriteSettingBool(store, "AutoZoomToFit", autoZoomToFit);
    WriteSettingBool(store, "ShowToolHints", showToolHints);
    WriteSettingInt(store, "NavigatorPosition", navigatorPosition);
    WriteSettingBool(store, "StoreNModelImage", storeModelImage);
    WriteSettingBool(store, "ShowProfilingWarnings", showProfilingWarnings);
    WriteSettingInt(store, "SmartProfileKind", smartProfileKind);
    WriteSettingPath(store, "MatchingProfileDir", matchingFolder);
    WriteSettingBool(store, "MatchProfileFromImageDir", matchFromImageFolder);
    WriteSettingInt(store, "DevicePriority", devicePriority);
    WriteSettingInt(store, "ISOPriority", isoPriority);
    WriteSettingInt(store, "CompressionPriority", compressionPriority);
    WriteSettingInt(store, "ResolutionPriority", resolutionPriority);
    WriteSettingInt(store, "SharpnessPriority", sharpnessPriority);
    WriteSettingInt(store, "ExposurePriority", exposurePriority);
    WriteSettingBool(store, "AllowOverwritingFiles", allowOverwritingFiles);
    WriteSettingBool(store, "PreserveFileTimestamp", preserveFileTimestamp);
    WriteSettingString(store, "FilteredSuffix", suffix);
    WriteSettingInt(store, "DefOutputFormat", outputFormat);
    WriteSettingInt(store, "DefJpegQuality", jpegQuality);
    WriteSettingInt(store, "DefPngCompression", pngCompression);
    WriteSettingInt(store, "DefOutputBitDepth", outputBitDepth);
    WriteSettingInt(store, "NumThreads", numThreads);
    // With the GPU disabled its keys are not written, so a device choice stored earlier stays in
    // the store.
    if (ActiveGPUSettings.enabled) {
        WriteSettingString(store, "GPUDevices", QString::fromStdString(GPUDevicesText(gpuSettings)));
        WriteSettingBool(store, "UseOnlyGPU", gpuSettings.useOnlyGPU != 0);
    }
    WriteSettingPath(store, "ProfileDir", profileFolder);
    WriteSettingPath(store, "PresetDir", presetFolder);
}

void BaseOptions::apply()
{
    const int processors = ProcessorLimit();
    // Keeps the worker count between 1 and the processor count: on 8 processors a setting of 16
    // gives 8, and a setting of 0 gives 1.
    WorkerThreadCount.store(std::max(1, std::min(numThreads, processors)));
    if (GPULayerRunning()) {
        // The device settings go to the engine before the test below, which replaces the user's
        // thread count with the full processor count when only GPUs are to work and at least one
        // is in use.
        ApplyGPUSettings(gpuSettings);
        if (gpuSettings.useOnlyGPU && gpuSettings.devicesInUse > 0)
            WorkerThreadCount.store(processors);
    }
}
