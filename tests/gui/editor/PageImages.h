#pragma once
// Image files for the page tests, made in code: noisy PNG and TIFF files,
// files that are not images, and JPEG files with a sound or a damaged EXIF
// block.

#include <QFile>
#include <QString>

#include "core/support/ExifBlockBuilder.h"
#include "core/support/ImageFileFixtures.h"
#include "tasks/TaskTestUtil.h"

inline bool WriteJunk(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("this is not an image at all") > 0;
}

// A JPEG whose APP1 segment carries `block` (a TIFF structure).
inline bool WriteJpegWithExifBlock(const QString& path, const std::vector<uint8_t>& block, int w = 64, int h = 48)
{
    const QString plain = path + QStringLiteral(".plain.jpg");
    if (!WriteNoisyPng(plain, w, h))
        return false;
    const std::vector<uint8_t> jpeg = ReadBytes(QFile::encodeName(plain).toStdString());
    QFile::remove(plain);
    return !jpeg.empty() && WriteBytes(QFile::encodeName(path).toStdString(), JpegWithExif(jpeg, block));
}

inline std::vector<uint8_t> CameraExif()
{
    ExifBlockBuilder b;
    b.Ascii(271, "Maker").Ascii(272, "Model 7").ExifShort(34855, {800});
    return b.Build();
}

inline std::vector<uint8_t> DamagedExif() { return {'X', 'Y', 'Z', 'W', 1, 2, 3, 4, 5, 6, 7, 8}; }
