/*
 * Decodes a fixed-size request record into four paths and four flags, encodes it again, checks it
 * against the file system and turns it into task settings. A caller starts with FromBytes, asks
 * refusal whether the request may be queued, and then takes the settings from initTaskParams. That
 * last step does no checking of its own, so refusal has to come before it. The helpers at the top
 * hold the shared rules for what counts as a file path, a regular file and a suffix. Refusal texts
 * are translated and returned; an empty text means acceptance.
 */
#include "queue/ChannelRequest.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include <sys/stat.h>

#include "core/files/FileIdentity.h"
#include "tasks/SourceFiles.h"

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("ChannelRequest", text);
}

// Any nonzero byte counts as set, so 1 and 255 mean the same, while toBytes writes just 0 or 1.
bool FlagAt(const uint8_t* bytes, size_t offset)
{
    return bytes[offset] != 0;
}

void WriteField(uint8_t* field, const QString& text)
{
    // Clearing the whole field first supplies the terminator and leaves no old bytes behind: a
    // path of 3 units copies 6 bytes and leaves 2044 zeros.
    std::memset(field, 0, ChannelRequest::FieldBytes);
    // The limit is one unit more than a valid path has, so an overlong text fills all 2050 bytes
    // and ReadField then finds no zero.
    const size_t units = std::min<size_t>(size_t(text.size()), ChannelRequest::MaxUnits + 1);
    std::memcpy(field, text.utf16(), units * 2);
}

// The status of the file a path names, links followed; false when none.
bool StatPath(const QString& path, struct stat& st)
{
    const QByteArray name = QFile::encodeName(path);
    return !name.isEmpty() && stat(name.constData(), &st) == 0;
}

bool IsRegularFile(const QString& path)
{
    // Links are followed, so a link to a regular file passes, while a folder, device or pipe does
    // not.
    struct stat st {};
    return StatPath(path, st) && S_ISREG(st.st_mode);
}

QString Suffix(const QString& path)
{
    // Takes what follows the last dot, in lower case, so "/a/scan.v2.TIF" gives "tif" and callers
    // compare with lower-case names.
    return QFileInfo(path).suffix().toLower();
}

bool IsAbsolute(const QString& path)
{
    return path.startsWith(QLatin1Char('/'));
}

// A path that names a file: absolute and not ending in a folder separator.
bool IsFilePath(const QString& path)
{
    return IsAbsolute(path) && !path.endsWith(QLatin1Char('/')) && !QFileInfo(path).fileName().isEmpty();
}

}  // namespace

QString ChannelRequest::ReadField(const uint8_t* field)
{
    // The units are copied out because a byte pointer need not be aligned for 16-bit access.
    char16_t units[MaxUnits + 1];
    std::memcpy(units, field, sizeof(units));
    // The index runs up to 1024 inclusive, so a path of the full 1024 units is still accepted with
    // its zero in the last place.
    for (size_t i = 0; i <= MaxUnits; ++i)
        if (units[i] == 0)
            // Taken as they are: no byte order mark is looked for.
            return QString(reinterpret_cast<const QChar*>(units), qsizetype(i));
    // Without a terminator the result is empty rather than a cut-off path, which could name a
    // different file.
    return QString();
}

ChannelRequest ChannelRequest::FromBytes(const uint8_t* bytes, size_t size)
{
    ChannelRequest request;
    // A longer buffer is accepted and the bytes beyond Size are not looked at.
    if (bytes == nullptr || size < Size)
        return request;
    request.inputPath = ReadField(bytes + InputOffset);
    request.outputFileName = ReadField(bytes + OutputOffset);
    request.profileFile = ReadField(bytes + ProfileOffset);
    request.presetFile = ReadField(bytes + PresetOffset);
    request.zediRereVaza = FlagAt(bytes, ZediRereVazaOffset);
    request.autoProfile = FlagAt(bytes, AutoProfileOffset);
    request.autoMatch = FlagAt(bytes, AutoMatchOffset);
    request.smartProfile = FlagAt(bytes, SmartProfileOffset);
    return request;
}

// The caller provides at least Size bytes. The four fields cover bytes 0 to 8199 and the flags
// 8200 to 8203, so the buffer needs no clearing beforehand.
void ChannelRequest::toBytes(uint8_t* bytes) const
{
    WriteField(bytes + InputOffset, inputPath);
    WriteField(bytes + OutputOffset, outputFileName);
    WriteField(bytes + ProfileOffset, profileFile);
    WriteField(bytes + PresetOffset, presetFile);
    bytes[ZediRereVazaOffset] = zediRereVaza ? 1 : 0;
    bytes[AutoProfileOffset] = autoProfile ? 1 : 0;
    bytes[AutoMatchOffset] = autoMatch ? 1 : 0;
    bytes[SmartProfileOffset] = smartProfile ? 1 : 0;
}

InitTaskParams ChannelRequest::initTaskParams() const
{
    InitTaskParams params;
    // Auto Match wins over Auto Profile, and a profile file over Smart
    // Profile.
    if (autoMatch)
        params.profileMethod = 2;
    else if (autoProfile)
        params.profileMethod = 1;
    else if (!profileFile.isEmpty())
        params.profileMethod = 3;
    else if (smartProfile)
        params.profileMethod = 5;
    else
        params.profileMethod = 255;
    // The path is handed on even if a flag took precedence, so profileMethod 2 can come with a
    // profile file that is not empty.
    params.profileFile = profileFile;
    params.withAutoFineTune = zediRereVaza;
    params.presetMethod = presetFile.isEmpty() ? 255 : 1;
    params.presetFile = presetFile;
    params.outputFileName = outputFileName;
    return params;
}

// Checks input, profile, preset and output in this order and returns the text of the first
// failure.
QString ChannelRequest::refusal(bool allowOverwriting) const
{
    if (inputPath.isEmpty())
        return Tr("The request names no input image.");
    if (!IsFilePath(inputPath))
        return Tr("The input image of the request is not given by an absolute path: %1").arg(inputPath);
    const QString in = Suffix(inputPath);
    if (in != QLatin1String("tif") && in != QLatin1String("tiff") && in != QLatin1String("jpg") &&
        in != QLatin1String("jpeg") && in != QLatin1String("jpe") && in != QLatin1String("png"))
        return Tr("The input of the request is not a TIFF, JPEG or PNG image file: %1").arg(inputPath);
    if (!IsRegularFile(inputPath))
        return Tr("The input image of the request does not exist or is not a regular file: %1").arg(inputPath);

    struct Named {
        // A reference is enough here, as the array lives no longer than this call and the members
        // outlive it.
        const QString& path;
        const char* suffix;
        const char* wrong;
        const char* missing;
    };
    // The macros just mark the texts for the translation tools; the lookup happens later, when Tr
    // is called with the chosen entry.
    const Named files[] = {
        {profileFile, "dnp",
         QT_TRANSLATE_NOOP("ChannelRequest", "The noise profile of the request is not an absolute path to a .dnp file: %1"),
         QT_TRANSLATE_NOOP("ChannelRequest",
                           "The noise profile of the request does not exist or is not a regular file: %1")},
        {presetFile, "dfp",
         QT_TRANSLATE_NOOP("ChannelRequest", "The filter preset of the request is not an absolute path to a .dfp file: %1"),
         QT_TRANSLATE_NOOP("ChannelRequest",
                           "The filter preset of the request does not exist or is not a regular file: %1")},
    };
    for (const Named& f : files) {
        if (f.path.isEmpty())
            continue;
        if (!IsFilePath(f.path) || Suffix(f.path) != QLatin1String(f.suffix))
            return Tr(f.wrong).arg(f.path);
        if (!IsRegularFile(f.path))
            return Tr(f.missing).arg(f.path);
    }

    if (!outputFileName.isEmpty()) {
        const QString out = Suffix(outputFileName);
        if (!IsFilePath(outputFileName) ||
            (out != QLatin1String("tif") && out != QLatin1String("tiff") && out != QLatin1String("jpg") &&
             out != QLatin1String("jpeg") && out != QLatin1String("jpe") && out != QLatin1String("png") &&
             out != QLatin1String("bmp")))
            return Tr("The output file of the request is not an absolute path with an image file extension (.tif, "
                      ".jpg, .png, .bmp): %1")
                .arg(outputFileName);
        struct stat st {};
        const QString folder = QFileInfo(outputFileName).absolutePath();
        if (!StatPath(folder, st) || !S_ISDIR(st.st_mode))
            return Tr("The folder of the requested output file does not exist: %1").arg(outputFileName);
        // A link whose target is missing gives false here, though the name is taken; the link test
        // below catches that case.
        const bool exists = StatPath(outputFileName, st);
        if (!exists && QFileInfo(outputFileName).isSymLink())
            return Tr("The requested output file exists and is not a regular file: %1").arg(outputFileName);
        // The input itself, by any name or link, or the source of a queued
        // task: a result never replaces an image that is worked on.
        const std::string input = QFile::encodeName(inputPath).toStdString();
        // This stands before the look at allowOverwriting, so permission to overwrite does not
        // extend to input images.
        if (Dovrin::SameFile(input, QFile::encodeName(outputFileName).toStdString()) ||
            SourceFiles::IsSource(outputFileName))
            return Tr("The requested output file is an input image: %1\nDovrin has NOT overwritten it.")
                .arg(outputFileName);
        // From here `st` describes the output file, no longer its folder, and its contents count
        // only because the last StatPath succeeded.
        if (exists) {
            if (!S_ISREG(st.st_mode))
                return Tr("The requested output file exists and is not a regular file: %1").arg(outputFileName);
            if (!allowOverwriting)
                return Tr("The requested output file already exists and overwriting existing image files is not "
                          "allowed (see Preferences): %1")
                    .arg(outputFileName);
        }
    }
    return QString();
}
