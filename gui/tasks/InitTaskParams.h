#pragma once
// The settings with which new queue tasks are set up. A value of 255 (or -1
// for the numbers, empty for the texts) means "not given": the options' task
// defaults apply.

#include <QString>
#include <cstdint>

struct InitTaskParams {
    int32_t profileMethod = 255;  // 0 none, 1 Auto Profile, 2 Auto Match, 3 file, 5 Smart Profile
    QString profileFile;
    bool withAutoFineTune = false;
    int32_t presetMethod = 255;  // 0 default settings, 1 preset file
    QString presetFile;
    int32_t outputBitDepth = 255;  // 0 8-bit, 1 16-bit, 2 as the source, 3 float
    int32_t outputFormat = 0;      // 0 no auto-save, else the ImageFileType
    bool autoRemove = false;
    int32_t jpegQuality = -1;
    int32_t pngLevel = -1;
    int32_t outputFolderType = 0;  // 0 the source's folder
    QString outputFolder;
    QString outputFileName;
};
