/*
 * Holds one task's output image and takes it through filtering, saving and swapping, with the
 * image lock taken before the save lock wherever both are needed. filterInto and autoSave wait for
 * their locks; the other operations try once and skip or report when busy. A new source or a
 * foreground settings change raises the generation first, so hasResult turns false even where the
 * pixels cannot be dropped yet. Signals about a finished change go out after the locks are
 * released, whereas beforeImageChanged goes out under the write lock.
 */
#include "tasks/OutputImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/imagefiles/ImageFileType.h"
#include "core/imagefiles/ImageSaveCode.h"
#include "noise/filter/FilterEngine.h"
#include "tasks/SwapFolder.h"
#include "tasks/JobOptions.h"
#include "tasks/SourceFiles.h"
#include "tasks/TestLatch.h"

using Dovrin::ImageIO;
using Dovrin::ImageIOResult;

namespace {

bool HoldsImage(const ImageIO& image)
{
    // A swapped-out image still counts although its pixels are on disk, so dropping it signals the
    // change like any other.
    return image.allocated || image.swappedOut;
}

Dovrin::ImageFileType TypeOf(const QString& file)
{
    return Dovrin::GetImageFileType(QFile::encodeName(file).toStdString());
}

}  // namespace

OutputImage::OutputImage(int serial, QObject* parent)
    : QObject(parent), current(std::make_unique<ImageIO>())
{
    swapFile = SwapFileName("DVdst", serial);
    spareSwapFile = SwapFileName("DVout", serial);
    // SwapFileName may give an empty name, and there is then nothing to remove. A file already
    // lying under this name does not belong to the new object.
    if (!swapFile.isEmpty())
        QFile::remove(swapFile);
    if (!spareSwapFile.isEmpty())
        QFile::remove(spareSwapFile);
    resetToDefaults();
}

OutputImage::~OutputImage()
{
    if (!swapFile.isEmpty())
        QFile::remove(swapFile);
    if (!spareSwapFile.isEmpty())
        QFile::remove(spareSwapFile);
}

bool OutputImage::hasResult() const
{
    // The flag alone is not enough: an invalidation that finds the lock busy leaves it set. With a
    // result made in generation 4 and a change raising the counter to 5, the comparison gives
    // false.
    return hasResultFlag.load() && resultGeneration.load() == generation.load();
}

bool OutputImage::dropImageLocked()
{
    const bool had = HoldsImage(*current);
    if (had) {
        // Goes out with the write lock held and the old pixels still present. A directly connected
        // slot must not wait for the image lock, which is not recursive, or it would deadlock.
        emit beforeImageChanged();
        current->Clear();
        savedIdentity.clear();
    }
    // Runs even when no image was held, so a swap file left without its image goes too.
    if (current->swappedOut || !swapFile.isEmpty())
        QFile::remove(swapFile);
    return had;
}

bool OutputImage::filterInto(FilterEngine& engine, const ImageIO& source, ImageBitDepth bitDepth)
{
    // Read before any filtering, so that a change at any later moment makes the numbers differ.
    const uint64_t startGeneration = generation.load();
    filtering.store(true);
    TestLatch::Point("OutputImage::filterInto");
    auto fresh = std::make_unique<ImageIO>();
    fresh->CopyMetadata(source);
    bool ok = engine.Filter(source, *fresh, bitDepth);
    if (ok)
        fresh->UpdateFingerprint();
    const bool wasNotSaved = notSaved.load();
    {
        QWriteLocker locker(&imageLock);
        emit beforeImageChanged();
        // A settings or source change while filtering makes this result
        // stale: it is dropped rather than shown or saved as current.
        if (ok && generation.load() != startGeneration)
            ok = false;
        if (ok) {
            // After the swap, fresh holds the previous image.
            current.swap(fresh);
            // Stores the generation the filtering began in, not the latest one. If it began in 7
            // and a change makes it 8 just after the test above, hasResult compares 7 with 8 and
            // still rejects the result.
            resultGeneration.store(startGeneration);
        } else {
            // A failed or stale run clears the previous frame as well, so the task ends up without
            // any output.
            current->Clear();
            savedIdentity.clear();
        }
        hasResultFlag.store(ok);
        notSaved.store(ok);
        filtering.store(false);
    }
    // Frees the replaced image, or the unused new one, outside the lock so that readers do not
    // wait for it.
    fresh.reset();
    emit imageChanged();
    if (wasNotSaved != ok)
        emit notSavedChanged();
    return ok;
}

void OutputImage::onSrcImageChanged()
{
    // The return value is not needed: if a lock is busy, the raised generation has already made
    // the result stale.
    dropResultAndSaveParams(false);
}

void OutputImage::onFilterParamsChanged(bool background)
{
    if (background)
        return;
    // Must come before the lock attempt. If a reader or save holds the lock, the method leaves
    // here with the pixels in place, but they no longer count as a result.
    generation.fetch_add(1);
    if (!imageLock.tryLockForWrite())
        return;
    const bool dropped = dropImageLocked();
    const bool wasNotSaved = notSaved.load();
    hasResultFlag.store(false);
    notSaved.store(false);
    saveFailedFlag.store(false);
    imageLock.unlock();
    if (dropped)
        emit imageChanged();
    if (wasNotSaved)
        emit notSavedChanged();
}

bool OutputImage::resetToDefaults()
{
    return dropResultAndSaveParams(true);
}

// Drops the result and puts the save settings back to the defaults of the
// options (the file name always; the JPEG quality and PNG level only with
// resetFormat). Returns false when a filter or save holds the locks.
bool OutputImage::dropResultAndSaveParams(bool resetFormat)
{
    // Raised even if the method then returns false, so false means that the settings were kept,
    // not that the old result is still current.
    generation.fetch_add(1);
    if (!imageLock.tryLockForWrite())
        return false;
    // Same order as in saveToFile and autoSave. autoSave waits for both locks, so waiting for them
    // in the opposite order elsewhere could deadlock.
    if (!saveLock.tryLockForWrite()) {
        imageLock.unlock();
        return false;
    }
    const bool dropped = dropImageLocked();
    const bool wasNotSaved = notSaved.load();
    const DovrinOptions& o = JobOptions();
    const bool newAutoSave = o.defaultAutoSave;
    // Auto-remove needs auto-save: with defaultAutoSave off it ends up off, whatever
    // defaultAutoRemove says.
    const bool newAutoRemove = o.defaultAutoSave && o.defaultAutoRemove;
    // Compared before the fields are overwritten, since afterwards no difference could be seen and
    // saveParamsChanged would stay silent.
    bool paramsChanged = !name.isEmpty() || autoSaveFlag != newAutoSave || autoRemoveFlag != newAutoRemove;
    if (resetFormat) {
        paramsChanged = paramsChanged || quality != o.jpegQuality || pngCompression != o.pngCompression;
        quality = o.jpegQuality;
        pngCompression = o.pngCompression;
    }
    hasResultFlag.store(false);
    notSaved.store(false);
    name.clear();
    lastSavedName.clear();
    autoSaveFlag = newAutoSave;
    autoRemoveFlag = newAutoRemove;
    saveFailedFlag.store(false);
    saveLock.unlock();
    imageLock.unlock();
    if (dropped)
        emit imageChanged();
    if (paramsChanged)
        emit saveParamsChanged();
    if (wasNotSaved)
        emit notSavedChanged();
    return true;
}

bool OutputImage::setSaveParams(const SaveParams& params)
{
    // Takes no image lock and does not wait. On false, nothing in params has been applied.
    if (!saveLock.tryLockForWrite())
        return false;
    bool formatChanged = false;
    if (params.fileNameSet && params.fileName != name) {
        name = params.fileName;
        formatChanged = true;
    }
    if (params.jpegQualitySet && params.jpegQuality != quality) {
        quality = params.jpegQuality;
        formatChanged = true;
    }
    if (params.pngLevelSet && params.pngLevel != pngCompression) {
        pngCompression = params.pngLevel;
        formatChanged = true;
    }
    // Name, quality and level decide what file is written, so a change to them can make a saved
    // result unsaved. The two automatic flags only count as changed values.
    bool valuesChanged = formatChanged;
    if (params.autoSaveSet && params.autoSave != autoSaveFlag) {
        autoSaveFlag = params.autoSave;
        valuesChanged = true;
    }
    if (params.autoRemoveSet && params.autoRemove != autoRemoveFlag) {
        autoRemoveFlag = params.autoRemove;
        valuesChanged = true;
    }
    // Whoever set the name or the flag, an automatic save onto a task's
    // source is not armed.
    if (autoSaveFlag && !name.isEmpty() && SourceFiles::IsSource(name)) {
        autoSaveFlag = false;
        autoRemoveFlag = false;
        valuesChanged = true;
        noteAutoSaveRefusal(name);
    }
    saveFailedFlag.store(false);
    const bool wasNotSaved = notSaved.load();
    // For a saved result, changing the quality from 91 to 80 marks it unsaved, because the file on
    // disk no longer matches the settings.
    if (hasResult()) {
        if (formatChanged) {
            notSaved.store(true);
        } else if (!wasNotSaved) {
            // Nothing about the format changed, so the file itself is checked against the identity
            // taken at the last save; if it differs, the result is unsaved again.
            ImageFileInfo now;
            now.initFromFile(name);
            if (now != savedIdentity)
                notSaved.store(true);
        }
    }
    saveLock.unlock();
    if (valuesChanged)
        emit saveParamsChanged();
    if (wasNotSaved != notSaved.load())
        emit notSavedChanged();
    return true;
}

ImageIOResult OutputImage::save(const QString& file, int value, bool keepMetadata, bool overwrite,
                                bool keepFileTimes, bool& valuesChanged)
{
    valuesChanged = false;
    // The value travels to Save inside the image and is put back if saving fails. It is narrowed
    // to int8_t, so it must lie within -128 to 127.
    const int8_t oldQuality = current->quality;
    current->quality = int8_t(value);
    const Dovrin::ImageFileType type = TypeOf(file);
    // A result replacing its own earlier save may overwrite it.
    const bool allowOverwrite = overwrite || (!lastSavedName.isEmpty() && file == lastSavedName);
    ImageIOResult result;
    if (!hasResult()) {
        result.code = Dovrin::SaveNoPixels;
    } else if (SourceFiles::IsSource(file)) {
        // Also with overwriting allowed: a source is never replaced by a
        // result, whichever path names it.
        result.code = Dovrin::SaveReplacesSource;
    } else {
        const QByteArray path = QFile::encodeName(file);
        result = current->Save(path.constData(), keepMetadata, allowOverwrite, keepFileTimes);
    }
    saveFailedFlag.store(false);
    if (result.code != 0) {
        current->quality = oldQuality;
        return result;
    }
    // Compared before the fields are overwritten. With a stored name a.jpg and quality 91, saving
    // a.jpg at 85 reports changed values; for types other than JPEG and PNG the value is ignored.
    bool same = file == name;
    if (type == Dovrin::FileTypeJpeg)
        same = same && value == quality;
    else if (type == Dovrin::FileTypePng)
        same = same && value == pngCompression;
    valuesChanged = !same;
    name = file;
    lastSavedName = file;
    if (type == Dovrin::FileTypeJpeg)
        quality = value;
    else if (type == Dovrin::FileTypePng)
        pngCompression = value;
    notSaved.store(false);
    // Taken after the write, as the reference setSaveParams later compares the file with.
    savedIdentity.initFromFile(file);
    return result;
}

ImageIOResult OutputImage::saveToFile(const QString& file, int value, bool keepMetadata, bool overwrite,
                                      bool keepFileTimes)
{
    ImageIOResult busy;
    busy.code = SaveBusy;
    // The image lock is free during most of the filtering, so the lock attempt below would not
    // notice a running filter.
    if (filtering.load())
        return busy;
    if (!imageLock.tryLockForRead())
        return busy;
    if (!saveLock.tryLockForWrite()) {
        imageLock.unlock();
        return busy;
    }
    const bool wasNotSaved = notSaved.load();
    bool valuesChanged = false;
    const ImageIOResult result = save(file, value, keepMetadata, overwrite, keepFileTimes, valuesChanged);
    saveLock.unlock();
    imageLock.unlock();
    if (valuesChanged)
        emit saveParamsChanged();
    if (wasNotSaved != notSaved.load())
        emit notSavedChanged();
    return result;
}

void OutputImage::autoSave(bool& attempted, bool& saved)
{
    // Waits for both locks, unlike saveToFile, because it runs on the queue thread and has no one
    // to answer busy to.
    QReadLocker imageLocker(&imageLock);
    QWriteLocker saveLocker(&saveLock);
    saving.store(true);
    TestLatch::Point("OutputImage::autoSave");
    const bool wasNotSaved = notSaved.load();
    bool valuesChanged = false;
    // The saved argument is written only when attempted becomes true, so callers must look at
    // attempted first.
    attempted = false;
    if (hasResult() && autoSaveFlag) {
        attempted = true;
        const DovrinOptions& o = JobOptions();
        const QString folder = QFileInfo(name).absolutePath();
        // mkpath creates missing parent folders and also succeeds when the folder exists. A
        // missing name counts as a failed save.
        if (name.isEmpty() || !QDir().mkpath(folder)) {
            autoRemoveFlag = false;
            saveFailedFlag.store(true);
            saved = false;
        } else {
            const Dovrin::ImageFileType type = TypeOf(name);
            const int value =
                type == Dovrin::FileTypeJpeg ? quality : (type == Dovrin::FileTypePng ? pngCompression : 0);
            const ImageIOResult result =
                save(name, value, o.preserveExif, o.allowOverwritingFiles, o.preserveFileTimestamp, valuesChanged);
            saveFailedFlag.store(result.code != 0);
            saved = result.code == 0;
            if (result.code == Dovrin::SaveReplacesSource)
                noteAutoSaveRefusal(name);
            // A failed save must not leave auto-remove armed for an output that exists only in
            // memory.
            if (!saved)
                autoRemoveFlag = false;
        }
        // An output is auto-saved at most once.
        autoSaveFlag = false;
        valuesChanged = true;
    }
    saving.store(false);
    saveLocker.unlock();
    imageLocker.unlock();
    if (valuesChanged)
        emit saveParamsChanged();
    if (wasNotSaved != notSaved.load())
        emit notSavedChanged();
}

void OutputImage::noteAutoSaveRefusal(const QString& file)
{
    QMutexLocker locker(&refusalLock);
    // Holds one name: a second refusal before the next take replaces the first.
    autoSaveRefusal = file;
}

QString OutputImage::takeAutoSaveRefusal()
{
    QMutexLocker locker(&refusalLock);
    QString file;
    // Reads and empties in one step under the mutex, so each stored refusal is handed out once.
    file.swap(autoSaveRefusal);
    return file;
}

bool OutputImage::swapOut()
{
    if (!imageLock.tryLockForWrite())
        return false;
    TestLatch::Point("OutputImage::swapOut");
    bool ok = true;
    // With no pixels in memory there is nothing to write, and that counts as success.
    if (current->HoldsPixels()) {
        const QByteArray path = QFile::encodeName(swapFile);
        // The file is created first through CreatePrivateFile; if that fails, SwapOut is not
        // reached and the pixels stay in memory.
        ok = CreatePrivateFile(swapFile) && current->SwapOut(path.constData());
    }
    imageLock.unlock();
    return ok;
}

bool OutputImage::swapIn()
{
    if (!imageLock.tryLockForWrite())
        return false;
    bool ok = true;
    if (current->swappedOut) {
        if (hasResultFlag.load() && resultGeneration.load() != generation.load()) {
            // Invalidated while swapped out (its lock was busy then):
            // nothing to bring back.
            dropImageLocked();
            hasResultFlag.store(false);
            notSaved.store(false);
        } else {
            const QByteArray path = QFile::encodeName(swapFile);
            ok = current->SwapIn(path.constData());
            // Removed only after a successful read, so a failed one leaves the file in place.
            if (ok)
                QFile::remove(swapFile);
        }
    }
    imageLock.unlock();
    return ok;
}
