#pragma once
// What the profile page shows about the area selected for building or
// fine-tuning a profile: a copy of the area, which channels are not uniform
// enough and which planes are clipped.

#include <QRect>
#include <QString>

class DVTask;
class Image;

class ProfileAreaInfo {
public:
    ProfileAreaInfo();
    ~ProfileAreaInfo();
    ProfileAreaInfo(const ProfileAreaInfo&) = delete;
    ProfileAreaInfo& operator=(const ProfileAreaInfo&) = delete;

    void clear();
    void update(const QRect& rect, DVTask* task);
    int nonUniformChannelCount() const;
    int clippedChannelCount() const;

    QRect rectangle;
    Image* areaImage;
    bool uniform[3] = {false, false, false};
    QString nonUniformNames;
    bool clipped[3] = {false, false, false};
    QString clippedNames;
    bool valid = false;
};
