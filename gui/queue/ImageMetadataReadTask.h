#pragma once
// One metadata request of the image browser and its answer. It travels to
// the reading thread and back through queued signals; the node pointers only
// ride along to tell the model which row the answer belongs to, and the
// reading thread never follows them. `modelSerial` names the model that
// asked: a model made later at the same address gets another serial, so a
// late answer can never be mistaken for one of its own.

#include <QMetaType>
#include <QString>

#include <cstdint>

#include "core/image/Image.h"
#include "core/imagefiles/ImageFileType.h"

class ImageDirModelNode;

struct ImageMetadataReadTask {
    QString filePath;
    ImageDirModelNode* node = nullptr;
    ImageDirModelNode* rootNode = nullptr;
    quint64 modelSerial = 0;
    bool isRead = false;
    Dovrin::ImageFileType fileType = Dovrin::FileTypeNone;
    int32_t width = 0;
    int32_t height = 0;
    bool grayscale = false;
    ImageBitDepth bitDepth = BitDepth8;
    int32_t iso = -1;
    QString description;
};

Q_DECLARE_METATYPE(ImageMetadataReadTask)
