// Renders the user guide (HTML) into the PDF that Help opens. Runs at build
// time on the offscreen platform.
//
// Usage: MakeHelpPdf GUIDE.html OUTPUT.pdf
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakeHelpPdf GUIDE.html OUTPUT.pdf\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString html = QString::fromUtf8(source.readAll());

    // Written to a temporary beside the target and renamed when complete, so
    // an interrupted build leaves no half-written document.
    const QString target = QString::fromLocal8Bit(argv[2]);
    const QString temporary = target + ".part";
    {
        QPdfWriter writer(temporary);
        writer.setTitle("Dovrin User Guide");
        writer.setCreator("Dovrin");
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 18, 20, 18),
                                         QPageLayout::Millimeter));
        QTextDocument document;
        QFont font("DejaVu Sans");
        font.setPointSizeF(10);
        document.setDefaultFont(font);
        document.setHtml(html);
        document.print(&writer);
    }
    QFile::remove(target);
    if (!QFile::rename(temporary, target)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        QFile::remove(temporary);
        return 1;
    }
    return 0;
}
