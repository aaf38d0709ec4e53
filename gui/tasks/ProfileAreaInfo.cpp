/*
 * Copies the selected area out of the task's source and records which channels the engine finds
 * not uniform and which planes are clipped, with their names joined for display. update drops the
 * old copy first and sets valid last; the object owns the copy and frees it when cleared or
 * destroyed.
 */
#include "tasks/ProfileAreaInfo.h"

#include "core/imagefiles/ImageIO.h"
#include "noise/filter/FilterEngine.h"
#include "tasks/DVTask.h"

ProfileAreaInfo::ProfileAreaInfo() : areaImage(new Image) {}

ProfileAreaInfo::~ProfileAreaInfo()
{
    valid = false;
    areaImage->Free();
    delete areaImage;
}

void ProfileAreaInfo::clear()
{
    valid = false;
    areaImage->Free();
}

void ProfileAreaInfo::update(const QRect& rect, DVTask* task)
{
    rectangle = rect;
    valid = false;
    areaImage->Free();
    const Dovrin::ImageIO* source = task->source();
    source->CopyRect(rect.x(), rect.y(), rect.width(), rect.height(), *areaImage, source->bitDepth);

    uint8_t flags[3] = {0, 0, 0};
    // If the copy holds no pixels the flags stay zero, so all three channels count as non-uniform
    // and the names read R, G, B.
    if (areaImage->HoldsPixels())
        task->engine()->CheckAreaUniformity(*areaImage, flags);
    static const char* const kRgbNames[3] = {"R", "G", "B"};
    static const char* const kYccNames[3] = {"Y", "Cr", "Cb"};
    const char* const* names = task->profile()->colourSpace == 0 ? kRgbNames : kYccNames;
    for (int c = 0; c < 3; ++c)
        uniform[c] = flags[c] != 0;
    if (nonUniformChannelCount() > 0) {
        QString text;
        for (int c = 0; c < 3; ++c)
            if (!uniform[c])
                text += QLatin1String(names[c]) + QStringLiteral(", ");
        // Cuts the last separator: "R, B, " becomes "R, B".
        text.chop(2);
        nonUniformNames = text;
    }

    bool f0 = false, f1 = false, f2 = false;
    // Without pixels no plane counts as clipped, the opposite default to that of uniformity.
    if (areaImage->HoldsPixels())
        areaImage->DominantLevelFlags(f0, f1, f2);
    clipped[0] = f0;
    clipped[1] = f1;
    clipped[2] = f2;
    if (clippedChannelCount() > 0) {
        QString text;
        if (clipped[0])
            text += QStringLiteral("R, ");
        if (clipped[1])
            text += QStringLiteral("G, ");
        if (clipped[2])
            text += QStringLiteral("B, ");
        text.chop(2);
        clippedNames = text;
    }
    valid = true;
}

int ProfileAreaInfo::nonUniformChannelCount() const
{
    return int(!uniform[0]) + int(!uniform[1]) + int(!uniform[2]);
}

int ProfileAreaInfo::clippedChannelCount() const
{
    return int(clipped[0]) + int(clipped[1]) + int(clipped[2]);
}
