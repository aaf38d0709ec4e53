// Writes prefs_fixture.conf through Qt 6's QSettings in the desktop
// application's native format, with values whose INI encoding is tricky.
// Not part of the build; the file it wrote is committed. To write it again:
//   g++ -std=c++17 -fPIC write_prefs_fixture.cpp $(pkg-config --cflags --libs Qt6Core) -o /tmp/w
//   XDG_CONFIG_HOME=/tmp/fixture /tmp/w && cp "/tmp/fixture/org.dovrin/Dovrin SL.conf" prefs_fixture.conf
#include <QByteArray>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QStringList>

int main()
{
    QSettings s("org.dovrin", "Dovrin SL");
    s.clear();
    s.setValue("NumThreads", 6);
    s.setValue("Negative", -17);
    s.setValue("UseOnlyGPU", true);
    s.setValue("DefAutoFineTine", false);
    s.setValue("Ratio", 2.5);
    s.setValue("MatchingProfileDir", "/home/me/Profiles, old;new=1");
    s.setValue("AtText", "@home");
    s.setValue("AtAtText", "@@x");
    s.setValue("Escapes", QString("tab\there\nnl \"q\" back\\slash"));
    s.setValue("Control", QString("x") + QChar(1) + "f" + QChar(0x7f) + "z");
    s.setValue("WithNul", QString("a") + QChar(0) + "b");
    s.setValue("DefOutputDir", QString::fromUtf8("/home/me/Zürich/Фото/日本 😀"));
    s.setValue("Spaces", "  lead and trail  ");
    s.setValue("key with space%", "percent");
    s.setValue(QString::fromUtf8("Ключ"), "cyrillic key");
    s.setValue("CaseKey", "upper");
    s.setValue("casekey", "lower");
    s.setValue("List", QStringList{"one", "two, three", ""});
    s.setValue("EmptyList", QStringList{});
    s.setValue("EmptyText", "");
    s.setValue("JobWin", QByteArray("\x01\x02 ab\xff\x00z", 8));
    s.setValue("Place", QRect(1, 2, 3, 4));
    s.setValue("Group/Sub", 5);
    s.setValue("General", "general key");
    s.sync();
    return s.status() == QSettings::NoError ? 0 : 1;
}
