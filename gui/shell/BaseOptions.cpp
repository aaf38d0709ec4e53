/*
 * Carries the preferences between three places: the settings store, the fields of this object and
 * the engine. load fills the fields, save writes them back, and apply hands the thread count and
 * GPU settings to the engine, so a loaded or edited value of these has no effect there until apply
 * runs. The pinned-memory limits are the exception, as load stores them in the engine directly.
 * GPU keys are read and written only while ActiveGPUSettings is enabled.
 */
#include "shell/BaseOptions.h"

#include "shell/AppGlobals.h"
#include "shell/DVSystemData.h"
#include "shell/GPULayer.h"
#include "shell/SettingsStore.h"
#include "shell/SystemSetup.h"

#include "core/memory/Memory.h"
#include "core/settings/PreferenceRules.h"
#include "core/threads/ProcessorCount.h"

#include <algorithm>

namespace {

// The processor count that bounds the thread count: the one start-up found,
// else the engine's own.
int ProcessorLimit()
{
    // gSystemData is null outside the span between start-up and shut-down, so it must be tested
    // before use.
    if (gSystemData)
        return gSystemData->cpuCount;
    return MachineProcessorCount();
}

} // namespace

// This copies the GPU settings as they are at construction; load takes a fresh copy when the GPU
// is enabled.
BaseOptions::BaseOptions()
    : gpuSettings(ActiveGPUSettings)
{
}

BaseOptions::~BaseOptions() = default;

void BaseOptions::load(QSettings* store)
{
    // Every value is checked as the Preferences dialog checks it: one that
    // it would refuse gives the default (and is noted on the store).
    using namespace Dovrin;
    autoZoomToFit = ReadCheckedBool(store, "AutoZoomToFit", true);
    showToolHints = ReadCheckedBool(store, "ShowToolHints", true);
    navigatorPosition = ReadCheckedInt(store, "NavigatorPosition", 0, &IsNavigatorPosition);
    // This has no key in the store: each load sets it back to 1 and save does not write it.
    defaultPresetIndex = 1;
    storeModelImage = ReadCheckedBool(store, "StoreNModelImage", true);
    showProfilingWarnings = ReadCheckedBool(store, "ShowProfilingWarnings", true);
    // The fallback is the field's present value rather than a constant, so loading into an object
    // already in use can keep its earlier choice.
    smartProfileKind = ReadCheckedInt(store, "SmartProfileKind", smartProfileKind, &IsSmartProfileKind);
    // Without system data the fallback folder is an empty path. The same value serves ProfileDir
    // further down.
    const QString profiles = gSystemData ? gSystemData->profilesFolder : QString();
    matchingFolder = ReadCheckedPath(store, "MatchingProfileDir", profiles, false);
    matchFromImageFolder = ReadCheckedBool(store, "MatchProfileFromImageDir", false);
    devicePriority = ReadCheckedInt(store, "DevicePriority", 3, &IsMatchingPriority);
    isoPriority = ReadCheckedInt(store, "ISOPriority", 2, &IsMatchingPriority);
    compressionPriority = ReadCheckedInt(store, "CompressionPriority", 1, &IsMatchingPriority);
    resolutionPriority = ReadCheckedInt(store, "ResolutionPriority", 1, &IsMatchingPriority);
    sharpnessPriority = ReadCheckedInt(store, "SharpnessPriority", 1, &IsMatchingPriority);
    exposurePriority = ReadCheckedInt(store, "ExposurePriority", 1, &IsMatchingPriority);
    // This must be read before the suffix, whose check depends on it.
    allowOverwritingFiles = ReadCheckedBool(store, "AllowOverwritingFiles", false);
    preserveFileTimestamp = ReadCheckedBool(store, "PreserveFileTimestamp", false);
    // A suffix with '/' or ".." pieces would put outputs outside the output
    // folder; an empty one is only kept while overwriting is allowed.
    const bool overwriting = allowOverwritingFiles;
    suffix = ReadCheckedString(store, "FilteredSuffix", DefaultSuffix, [overwriting](const QString& text) {
        return SuffixIsUsable(text.toStdString(), overwriting);
    });
    preserveExif = ReadCheckedBool(store, "PreserveEXIF", true);
    outputBitDepth = ReadCheckedInt(store, "DefOutputBitDepth", 0, &IsOutputBitDepth);
    outputFormat = ReadCheckedInt(store, "DefOutputFormat", 2, &IsOutputFormat);
    jpegQuality = ReadCheckedInt(store, "DefJpegQuality", 91, &IsJpegQuality);
    pngCompression = ReadCheckedInt(store, "DefPngCompression", 6, &IsPngCompression);
    // The default is the number of physical cores. The value is not cut to this machine's
    // processors here; apply does that.
    numThreads = ReadCheckedInt(store, "NumThreads", MachinePhysicalCoreCount(), &IsThreadCount);

    // With the GPU disabled, gpuSettings stays as it was and the stored GPU keys are not looked
    // at.
    if (ActiveGPUSettings.enabled) {
        // The copy comes first because the loop below needs the device count and the device text
        // is then read into these settings.
        gpuSettings = ActiveGPUSettings;
        const QString text = ReadCheckedString(store, "GPUDevices", QString(), [](const QString& t) {
            return Dovrin::PathTextIsUsable(t.toStdString(), true);
        });
        int shares[GPUSettings::MaxDevices];
        // CUDA devices come first in the numbering and get 100, the rest get 90. With two CUDA
        // devices, entries 0 and 1 are 100 and entry 2 onwards is 90.
        for (int i = 0; i < GPUSettings::MaxDevices; ++i)
            shares[i] = i < gpuSettings.cudaDeviceCount ? 100 : 90;
        GPUDevicesFromText(text.toStdString(), gpuSettings, shares);
        gpuSettings.useOnlyGPU = ReadCheckedBool(store, "UseOnlyGPU", false) ? 1 : 0;
        bool found = false;
        // The limit is replaced only when the key was found, so the -1 is no more than a filler.
        // Index 0 holds the CUDA limit and index 1 the OpenCL one; save writes neither key.
        const int cudaCap = ReadSettingInt(store, "MallocMaxTotalPinnedCUDAMB", -1, &found);
        if (found)
            MaxTotalPinnedBytes[0].store(PinnedLimitFromMegabytes(cudaCap));
        const int openclCap = ReadSettingInt(store, "MallocMaxTotalPinnedOCLMB", -1, &found);
        if (found)
            MaxTotalPinnedBytes[1].store(PinnedLimitFromMegabytes(openclCap));
    }

    const QString presets = gSystemData ? gSystemData->presetsFolder : QString();
    profileFolder = ReadCheckedPath(store, "ProfileDir", profiles, false);
    presetFolder = ReadCheckedPath(store, "PresetDir", presets, false);
}

// Fields are written as they stand, without the checks that load makes, so an unusable value is
// caught only at the next load.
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
    // Kept so that the Output page's choice survives a restart; DovrinCL
    // reads the same key.
    WriteSettingBool(store, "PreserveEXIF", preserveExif);
    WriteSettingInt(store, "DefOutputFormat", outputFormat);
    WriteSettingInt(store, "DefJpegQuality", jpegQuality);
    WriteSettingInt(store, "DefPngCompression", pngCompression);
    WriteSettingInt(store, "DefOutputBitDepth", outputBitDepth);
    WriteSettingInt(store, "NumThreads", numThreads);
    // With the GPU disabled these keys are left alone, so an earlier device choice stays in the
    // store.
    if (ActiveGPUSettings.enabled) {
        // This is the text form that load hands to GPUDevicesFromText, so the two functions must
        // agree on it.
        WriteSettingString(store, "GPUDevices", QString::fromStdString(GPUDevicesText(gpuSettings)));
        WriteSettingBool(store, "UseOnlyGPU", gpuSettings.useOnlyGPU != 0);
    }
    WriteSettingPath(store, "ProfileDir", profileFolder);
    WriteSettingPath(store, "PresetDir", presetFolder);
}

// Sets the thread count first and lets the GPU-only case replace it afterwards, so the order of
// the two steps matters. The fields for the thread count stay unchanged, and save still writes the
// user's own number.
void BaseOptions::apply()
{
    const int processors = ProcessorLimit();
    // The count is held between 1 and the processor limit: on 8 processors 16 becomes 8 and 0
    // becomes 1. Taking the maximum last gives at least 1 even if the limit were 0.
    WorkerThreadCount.store(std::max(1, std::min(numThreads, processors)));
    if (GPULayerRunning()) {
        ApplyGPUSettings(gpuSettings);
        // GPU-only work with a device in use takes the full processor count: a setting of 4 on 8
        // processors ends up as 8. With no device in use the user's count stands.
        if (gpuSettings.useOnlyGPU && gpuSettings.devicesInUse > 0)
            WorkerThreadCount.store(processors);
    }
}
