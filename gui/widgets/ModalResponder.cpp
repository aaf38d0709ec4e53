#include "widgets/ModalResponder.h"

#include <QMenu>
#include <QMessageBox>

namespace {

ModalResponder* g_installed = nullptr;

} // namespace

ModalResponder::~ModalResponder() = default;

int ModalResponder::runMessageBox(QMessageBox& box) { return box.exec(); }

QString ModalResponder::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                                             QFileDialog::Options options)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}

QAction* ModalResponder::runPopupMenu(QMenu& menu, const QPoint& globalPos) { return menu.exec(globalPos); }

ModalResponder& ModalResponder::current()
{
    static ModalResponder builtIn;
    return g_installed ? *g_installed : builtIn;
}

ModalResponder* ModalResponder::install(ModalResponder* responder)
{
    ModalResponder* previous = g_installed;
    g_installed = responder;
    return previous;
}
