#pragma once

#include <QFrame>

#include <memory>

class BresenhamDrawer;
class Image;

// A frame that shows an engine image scaled down to fit (never enlarged),
// centred. In reference mode the caller keeps the image alive; in copy
// mode the frame keeps a private copy.
class PreviewFrame : public QFrame
{
    Q_OBJECT

public:
    explicit PreviewFrame(QWidget* parent = nullptr);
    ~PreviewFrame() override;

    bool copyImage() const { return m_copyImage; }
    void setCopyImage(bool copy);
    // Null clears the frame.
    void setImage(const Image* image);
    // The image the frame draws (the private copy in copy mode), or null.
    const Image* shownImage() const;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool m_copyImage = false;
    std::unique_ptr<BresenhamDrawer> m_drawer;
    std::unique_ptr<Image> m_image;
};
