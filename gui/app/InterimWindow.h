#pragma once

#include "app/StartupRequest.h"

#include <QMainWindow>

#include <memory>

class QLabel;
class QStackedWidget;
class ZoomView;
namespace Dovrin {
class ImageIO;
}

// The window shown until the editor's main window takes its place: the first
// image of the start-up request in a view that fits it, titled with the
// processor use. It keeps its place in "JobWin" like the main window will.
class InterimWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit InterimWindow(const StartupRequest& request, QWidget* parent = nullptr);
    ~InterimWindow() override;

    ZoomView* zoomView() const { return view; }
    // The image that failed to load, with the loader's code; empty when none.
    QString loadError() const { return error; }

    // "Dovrin (64-bit; using N CPU cores)", with "; M GPUs" when the GPU is used.
    static QString windowTitleText(int cpuCores, int gpus);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ZoomView* view = nullptr;
    QLabel* status = nullptr;
    QStackedWidget* pages = nullptr;
    std::unique_ptr<Dovrin::ImageIO> image;
    QString error;
    bool firstShowPending = true;
};
