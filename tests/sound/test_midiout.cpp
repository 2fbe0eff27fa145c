// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes.h"
#include "notes/midimessage.h"
#include "sound/midiout.h"
#include "sound/soundfont.h"

#include <QTemporaryDir>
#include <QTest>

// Checks what an output connection lets through to its port and how a SoundFont is looked for. The
// connection tests put a MidiOut on a RecordingMidiOut and compare the messages and closes that
// the port has noted. The port is declared first, so it outlives the connection that refers to it.
// The last two tests use no port, just paths and a temporary directory.
class MidiOutTest : public QObject
{
    Q_OBJECT
  private slots:
    void openedConnectionPassesEverythingThrough()
    {
        RecordingMidiOut port;
        MidiOut out(port);
        QCOMPARE(out.OpenMidiOut(), 0);
        // The low byte is the status: 0x90 is a Note On for the first channel, 0x3C is key 60 and
        // 0x40 the velocity, 64.
        out.SendShort(0x00403C90);
        out.SendShort(0x00403C90); // the same key twice: two Note Ons, no Note Off between
        out.ResetSynth();
        out.CloseMidiOut();
        const std::vector<std::uint32_t> expected{0x00403C90, 0x00403C90, RecordingMidiOut::kResetMarker, 0xC0};
        QCOMPARE(port.sent, expected);
        QCOMPARE(port.closes, 1);
        out.CloseMidiOut();
        QCOMPARE(port.closes, 1);
    }

    void failedOpenMakesEverythingSilent()
    {
        RecordingMidiOut port;
        port.openResult = 3;
        MidiOut out(port);
        QCOMPARE(out.OpenMidiOut(), 3);
        QVERIFY(!out.isOpen());
        out.SendShort(0x00403C90);
        out.ResetSynth();
        out.CloseMidiOut();
        QVERIFY(port.sent.empty());
        // A port that never opened must not be closed either.
        QCOMPARE(port.closes, 0);
    }

    // A port that finds its device gone after open() has returned tells the
    // connection once; a connection that is gone is not told.
    void lateFailureReachesTheWindowOnce()
    {
        RecordingMidiOut port;
        QList<int> told;
        {
            MidiOut out(port);
            QCOMPARE(out.OpenMidiOut([&told](int result) { told.append(result); }), 0);
            QVERIFY(port.lateFailure);
            port.lateFailure(3);
            QCOMPARE(told, QList<int>{3});
            // The late result replaces the 0 that OpenMidiOut() returned.
            QCOMPARE(out.resultCode(), 3);
        }
        QVERIFY2(!port.lateFailure, "the port still holds a handler of a connection that no longer exists");
    }

    // Values without a status byte are no message and never reach the port.
    void valuesWithoutStatusAreDropped()
    {
        RecordingMidiOut port;
        MidiOut out(port);
        QCOMPARE(out.OpenMidiOut(), 0);
        out.SendShort(0);
        // The key and velocity bytes are those of the next line; 0x10 lacks the top bit that marks
        // a status byte.
        out.SendShort(0x00403C10);
        out.SendShort(0x00403C90);
        QCOMPARE(port.sent, std::vector<std::uint32_t>{0x00403C90});
    }

    void soundFontSearchOrder()
    {
        const QStringList list = SoundFontCandidates(QStringLiteral("/opt/own.sf2"));
        QCOMPARE(list.first(), QStringLiteral("/opt/own.sf2"));
        const auto fluid = list.indexOf(QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2"));
        const auto tim = list.indexOf(QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"));
        const auto deflt = list.indexOf(QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"));
        // indexOf() gives -1 for a missing path, so the chain also proves that all three are
        // listed.
        QVERIFY(fluid > 0 && fluid < tim && tim < deflt);
        for (const QString &path : list)
            QVERIFY2(!path.endsWith(QLatin1String(".sf3")), qPrintable(path));
    }

    void buildDefaultWinsWhenPresent()
    {
        QTemporaryDir dir;
        const QString own = dir.filePath(QStringLiteral("own.sf2"));
        QFile f(own);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        f.close();
        // The temporary directory may be reached through a symbolic link, hence the canonical
        // path.
        QCOMPARE(FindSoundFont(own), QFileInfo(own).canonicalFilePath());
        // A configured path that is missing falls through to the system's fonts.
        QVERIFY(FindSoundFont(dir.filePath(QStringLiteral("missing.sf2"))) !=
                dir.filePath(QStringLiteral("missing.sf2")));
    }
};

QTEST_APPLESS_MAIN(MidiOutTest)
#include "test_midiout.moc"
