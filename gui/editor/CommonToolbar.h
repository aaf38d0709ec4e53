#pragma once

#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

class CommonEditorPage;
class DVTask;

// Base of the toolbar above a page's viewing area. At its right end it shows
// a row of small progress icons (0 the current job, 1 the output's save
// state) whose tool tips refresh every 100 ms while the pointer rests on one.
class CommonToolbar : public QWidget {
    Q_OBJECT
public:
    struct ProgressIconDesc {
        ProgressIconDesc() = default;
        ProgressIconDesc(const QString& file, const QString& tip) : iconFile(file), toolTip(tip) {}
        bool operator==(const ProgressIconDesc& o) const { return iconFile == o.iconFile && toolTip == o.toolTip; }
        bool operator!=(const ProgressIconDesc& o) const { return !(*this == o); }

        QPixmap pixmap;
        QString iconFile;
        QString toolTip;
    };

    explicit CommonToolbar(QWidget* parent = nullptr);

    virtual QWidget* buttonsParentWidget() = 0;
    virtual void connectToEditorForm();

    DVTask* task() const;
    // An empty file removes icon `number`; the same file and tip change nothing.
    void setProgressIcon(const QString& iconFile, const QString& toolTip, int number);
    QPoint iconPosition(int number) const;

    QMap<int, ProgressIconDesc> progressIcons;
    QPoint lastToolTipPos;
    CommonEditorPage* page = nullptr;

public slots:
    virtual void updateControlsState();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private slots:
    void onRefreshToolTipTimeout();
};
