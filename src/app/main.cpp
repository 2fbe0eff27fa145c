// SPDX-License-Identifier: GPL-3.0-or-later
// QuorVane: a trainer for reading notes on the treble staff.
// Only this file creates the real outside world; the window receives it.

#include "app/appidentity.h"
#include "app/commandline.h"
#include "app/historyexport.h"
#include "app/qttranslations.h"
#include "app/sheetexport.h"
#include "buildconfig.h"
#include "history/historystore.h"
#include "history/wallclock.h"
#include "mainwindow/form1.h"
#include "platform/inputignoring.h"
#include "platform/qtplatform.h"
#include "practice/accompaniment.h"
#include "practice/randomsource.h"
#include "practice/settingsstore.h"
#include "practice/timesource.h"
#include "sound/metronome.h"
#include "update/versioncheck.h"

#ifdef Q_OS_WIN
#include "midiin/midiinput.h"
#include "sound/winmmport.h"
#else
#include "app/displaycheck.h"
#include "listening/pulsecapture.h"
#include "midiin/rtmidiinput.h"
#include "sound/fluidsynthport.h"
#include "sound/soundfont.h"
#endif

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QGuiApplication>

// --export-history: the history file in the data folder, without a window.
static int exportHistory(const QString &csvFile, char *program)
{
    char *coreArgv[] = {program, nullptr};
    int coreArgc = 1;
    QCoreApplication core(coreArgc, coreArgv);
    ApplyApplicationName();
    SystemWallClock clock;
    return PrintOutcome(ExportHistoryCommand(HistoryFileInDataFolder(), csvFile, clock));
}

// --export-sheet: fonts and painting need the toolkit's graphics, never a
// display or sound, so it runs on a server or in a teacher's script.
static int exportSheet(const QStringList &arguments, char *program)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    char *guiArgv[] = {program, nullptr};
    int guiArgc = 1;
    QGuiApplication gui(guiArgc, guiArgv);
    ApplyApplicationName();
    ClockSeededRandom random;
    return PrintOutcome(ExportSheetCommand(arguments, QDate::currentDate(), random));
}

#include <cstdio>

int main(int argc, char *argv[])
{
    // The window's version check, run as its child (update/versioncheck.h):
    // hidden, not part of the command line a learner uses.
    if (argc >= 2 && argv[1] && VersionCheckChildOption == QLatin1String(argv[1]))
        return RunVersionCheckChild(argc, argv);
    const CommandLineOutcome commandLine = ParseCommandLine(ArgumentsFromArgv(argc, argv));
    if (!commandLine.exportHistoryTo.isEmpty()) {
        char fallback[] = "quorvane";
        return exportHistory(commandLine.exportHistoryTo, argc > 0 && argv[0] ? argv[0] : fallback);
    }
    if (commandLine.exportSheet) {
        char fallback[] = "quorvane";
        return exportSheet(*commandLine.exportSheet, argc > 0 && argv[0] ? argv[0] : fallback);
    }
    if (!commandLine.openWindow)
        return PrintOutcome(commandLine);

#ifndef Q_OS_WIN
    // Whether an X display answers is found by the toolkit's own connection
    // (DisplayWatch); a desktop not even named is said before it starts.
    const QString displayProblem = DisplayProblem(DisplayEnvironment::fromProcess(), DisplayProbes::beforeToolkit());
    if (!displayProblem.isEmpty()) {
        std::fprintf(stderr, "%s\n", displayProblem.toLocal8Bit().constData());
        return 1;
    }
    DisplayWatch displayWatch(DisplayEnvironment::fromProcess());
#endif

    // The toolkit sees the program's name only, so none of its own options
    // (-style, -platform, -reverse ...) can change how the program looks or works.
    char fallbackName[] = "quorvane";
    char *toolkitArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int toolkitArgc = 1;
    QApplication app(toolkitArgc, toolkitArgv);
#ifndef Q_OS_WIN
    displayWatch.release();
#endif
    ApplyApplicationIdentity();
    InstallQtChineseTranslation(app);
#ifndef Q_OS_WIN
    // The page is fetched by a child of this program, so that libcurl and its
    // TLS libraries never load into the window's process.
    VersionCheck::setChildProgram(QCoreApplication::applicationFilePath());
#endif

#ifdef Q_OS_WIN
    WinMmPort midi;
    NoMidiInput midiIn;
    Metronome *metronome = nullptr; // the system's MIDI output cannot place clicks in time
    Accompanist *accompanist = nullptr;
#else
    RtMidiInput midiIn;
    FluidSynthPort midi(SoundFontCandidates(QStringLiteral(QUORVANE_SOUNDFONT)));
    Metronome *metronome = &midi;
    Accompanist *accompanist = &midi;
#endif
    QtDialogs dialogs;
    DesktopOpener opener;
    ApplicationInputFilter input;
    ClockSeededRandom random;
    SteadyTimeSource clock;
    QtSaveFileChooser saveChooser;
    QtOpenFileChooser openChooser;
    // The learning history; when nothing can be written, answers go nowhere
    // and the reason is said once.
    SystemWallClock wallClock;
    HistoryStore history(HistoryFileInDataFolder(), wallClock);
    history.setUpgradeOnThread(true); // years of answers must not keep the window from showing
    history.open();
    // What was kept before can still be shown.
    NullHistoryRecorder unkept(history.state() == HistoryStore::State::NotKept ? history.takeNotes() : QStringList(),
                               history.figures());
    HistoryRecorder &recorder = history.state() == HistoryStore::State::NotKept
                                    ? static_cast<HistoryRecorder &>(unkept)
                                    : static_cast<HistoryRecorder &>(history);
    QSettingsStore readingSettings;
    TForm1 form({
        .midi = midi,
        .dialogs = dialogs,
        .opener = opener,
        .input = input,
        .random = random,
        .clock = clock,
        .saveChooser = saveChooser,
        .readingSettings = readingSettings,
        .downloadPage = QUrl(QStringLiteral(QUORVANE_DOWNLOAD_URL)),
        .updateCheck = QUORVANE_UPDATE_CHECK != 0,
        .history = &recorder,
        .midiIn = &midiIn,
        .metronome = metronome,
        .accompanist = accompanist,
        .openChooser = &openChooser,
        .wallClock = &wallClock,
#ifndef Q_OS_WIN
        // "麦克风" records through the sound server; nothing is
        // recorded until the learner turns it on.
        .microphone = [] { return std::unique_ptr<AudioCapture>(new PulseCapture()); },
        .recordingDevices = [] { return PulseRecordingDevices(QString(), 2000); },
#endif
    });
    // The drill's reveal ignores input to the main window only.
    input.setScope(&form);
    form.show();
    if (!commandLine.scoreFile.isEmpty())
        form.openScore(QFileInfo(commandLine.scoreFile).absoluteFilePath());
    const int status = app.exec();
    // Answers still waiting for a file held elsewhere: a short wait, then
    // they are kept beside it for the next start; only if even that fails
    // is the learner told how many were lost.
    if (const int lost = history.close(HistoryStore::kCloseWaitMs); lost > 0)
        dialogs.error(nullptr, QStringLiteral("学习记录"), LostAnswersSentence(lost));
    return status;
}
