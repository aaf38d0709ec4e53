/*
 * Sets up and takes down the application object and the helpers that live with it, and records
 * files the desktop asks to open. An open event is stored before openedWith is emitted, so a
 * listener that connects late can still read openedFiles. QApplication keeps the reference to
 * argc, so the caller's variable must outlive the object.
 */
#include "shell/DVApplication.h"

#include "shell/AppGlobals.h"
#include "shell/AppResources.h"
#include "shell/DovrinOptions.h"

#include "widgets/ApplicationStylist.h"

#include <QFileOpenEvent>
#include <QTranslator>

DVApplication::DVApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool DVApplication::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        const QString path = static_cast<QFileOpenEvent*>(event)->file();
        opened.append(path);
        emit openedWith(path);
        return true;
    }
    return QApplication::event(event);
}

void CreateApplication(int& argc, char** argv)
{
    if (gApplication)
        return;
    gApplication = new DVApplication(argc, argv);
    gStylist = new ApplicationStylist(gApplication);
    if (gOptions)
        gOptions->onApplicationCreated();
    RegisterResourceBlocks();
    gTranslator = new QTranslator(gApplication);
    if (gTranslator->load(":/translations/dv_en"))
        QCoreApplication::installTranslator(gTranslator);
}

void DestroyApplication()
{
    if (!gApplication)
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    if (gStylist)
        gStylist->restoreNativeStyle();
    // The stylist and translator go with the application object, so their pointers are just
    // cleared.
    delete gApplication;
    gApplication = nullptr;
    gStylist = nullptr;
    gTranslator = nullptr;
}
