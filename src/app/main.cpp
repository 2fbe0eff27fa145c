// QuorVane: a trainer for reading notes on the treble staff.
// Only this file creates the real outside world; the window receives it.

#include "buildconfig.h"
#include "window/form1.h"
#include "window/qtplatform.h"

#ifdef Q_OS_WIN
#include "sound/winmmport.h"
#else
#include "sound/fluidsynthport.h"
#include "sound/soundfont.h"
#endif

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuorVane"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));

#ifdef Q_OS_WIN
    WinMmPort midi;
#else
    FluidSynthPort midi(FindSoundFont(QStringLiteral(QUORVANE_SOUNDFONT)));
#endif
    QtDialogs dialogs;
    DesktopOpener opener;
    TForm1 form({midi, dialogs, opener, QUrl(QStringLiteral(QUORVANE_DOWNLOAD_URL)), QUORVANE_UPDATE_CHECK != 0});
    form.show();
    return app.exec();
}
