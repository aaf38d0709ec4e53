#pragma once

#include <QApplication>
#include <QStringList>

// The application object. It keeps every file the desktop handed over in a
// file-open event, also those that arrived before anyone listened.
class DVApplication : public QApplication {
    Q_OBJECT

public:
    DVApplication(int& argc, char** argv);

    QStringList openedFiles() const { return opened; }

signals:
    void openedWith(QString path);

protected:
    bool event(QEvent* event) override;

private:
    QStringList opened;
};

// Creates the application object with its stylist and translator; nothing
// when it exists. The application object is given the real command line.
void CreateApplication(int& argc, char** argv);
// Flushes pending window-system work, restores the native style and deletes
// the application object with its stylist and translator.
void DestroyApplication();
