#pragma once

#include <QFileIconProvider>

// The browser's icons: the platform's file, folder and drive icons.
class FileIconProviderEx : public QFileIconProvider
{
public:
    QIcon icon(const QFileInfo& info) const override;
    using QFileIconProvider::icon;
};
