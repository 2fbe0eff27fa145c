// SPDX-License-Identifier: GPL-3.0-or-later
// The SoundFont read in parts: a preset loaded as a font of its own must
// sound exactly as it does from the whole font, a file laid out otherwise is
// loaded whole, and a font no channel plays is let go.

#include "notes/midimessage.h"
#include "sound/fluidsynthport.h"
#include "sound/presetfonts.h"
#include "sound/soundfont.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <fluidsynth.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{

// Compares presets taken out of a SoundFont with the same presets played from the whole file.
// PresetIndex reads the font and presetData() makes new preset data for the presets chosen.
// PresetFontLoader::remember() ties that data to the file's shared bytes under a name, which
// FluidSynth then loads like a file name until forget() is called. Sound is judged on the
// installed General MIDI font, byte layout and faults on a tiny font built in memory. The last
// tests go through FluidSynthPort and count the fonts it holds.
constexpr int kRate = 48000;

// A synthesizer set up as the program's; `inParts`: with the preset fonts'
// loader.
struct RawSynth {
    // Declared before the synthesizer so that it is destroyed after it: FluidSynth needs the
    // settings for as long as the synthesizer lives.
    std::unique_ptr<fluid_settings_t, void (*)(fluid_settings_t *)> settings{new_fluid_settings(),
                                                                             delete_fluid_settings};
    std::unique_ptr<fluid_synth_t, void (*)(fluid_synth_t *)> synth{nullptr, delete_fluid_synth};

    explicit RawSynth(bool inParts)
    {
        fluid_settings_setnum(settings.get(), "synth.sample-rate", kRate);
        fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 1);
        // The settings above must be in place by now, as the synthesizer takes them over when it
        // is created.
        synth.reset(new_fluid_synth(settings.get()));
        if (inParts)
            fluid_synth_add_sfloader(synth.get(), PresetFontLoader::make(settings.get()));
    }

    // A note held for half a second, then its release.
    std::vector<float> play(int channel, int key)
    {
        // Two seconds of two interleaved channels: 48000 * 2 * 2 = 192000 floats.
        std::vector<float> out(std::size_t(kRate) * 2 * 2);
        const int half = kRate / 2;
        fluid_synth_noteon(synth.get(), channel, key, 100);
        // Left goes to the even places and right to the odd ones: offsets 0 and 1, step 2.
        fluid_synth_write_float(synth.get(), half, out.data(), 0, 2, out.data(), 1, 2);
        fluid_synth_noteoff(synth.get(), channel, key);
        // The other 72000 frames start at float 48000, since each of the 24000 frames already
        // written takes two floats.
        fluid_synth_write_float(synth.get(), 2 * kRate - half, out.data() + 2 * half, 0, 2, out.data() + 2 * half, 1,
                                2);
        return out;
    }
};

float Peak(const std::vector<float> &s)
{
    float p = 0;
    for (float v : s)
        p = std::max(p, std::fabs(v));
    return p;
}

// SoundFont numbers are little-endian, so the lowest byte goes first whatever the machine's own
// order.
void Put32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char(v >> (8 * i) & 0xff));
}
void Put16(QByteArray &b, unsigned v)
{
    b.append(char(v & 0xff));
    b.append(char(v >> 8 & 0xff));
}
// The size field counts the body without its padding. A body of 5 bytes gets the size 5 and one
// zero byte after it, 14 bytes in all with the header, so that the next chunk starts at an even
// offset.
QByteArray Chunk(const char *id, const QByteArray &body)
{
    QByteArray c(id, 4);
    Put32(c, quint32(body.size()));
    c += body;
    if (body.size() & 1)
        c.append('\0');
    return c;
}
// Name fields in the preset, instrument and sample headers are 20 bytes wide, and the rest is
// filled with zeros.
QByteArray Name(const char *name)
{
    QByteArray n(name);
    n.resize(20, '\0');
    return n;
}

// The smallest SoundFont that sounds: one preset, one instrument, one looped
// sine sample; each field that a fault could lie in can be changed.
struct TinyFont {
    // Zero is the one real instrument; 1 would point at the terminal record, which is no
    // instrument. The sample number below works the same way.
    int instrumentOfPreset = 0;
    int sampleOfInstrument = 0;
    int presetZonesEnd = 1;  // the terminal preset header's first zone
    int instrumentZones = 1; // the terminal instrument header's first zone
    // Adds one more list behind the preset data, which is then no longer the end of the file.
    bool listAfterPresets = false;
    // Bytes taken off the end after all sizes are written, so that the headers promise more than
    // the file has.
    int cutShort = 0;

    // Builds the file from the inside out: the tables first, then their chunks, then the three
    // lists and the RIFF chunk around them. Chunk() works out each size from the finished body, so
    // a changed field leaves the sizes right and the fault stays the one intended.
    QByteArray bytes() const
    {
        const int points = 4800;
        QByteArray smpl;
        // 480 Hz at 48000 samples a second gives a period of exactly 100 points, which the loop
        // below relies on.
        for (int i = 0; i < points; ++i)
            Put16(smpl, unsigned(qint16(8000 * std::sin(2 * M_PI * 480.0 * i / kRate))) & 0xffff);
        // The format asks for at least 46 zero points after each sample, two bytes each.
        smpl.append(QByteArray(46 * 2, '\0'));
        QByteArray ifil;
        Put16(ifil, 2);
        Put16(ifil, 1);
        const QByteArray info = "INFO" + Chunk("ifil", ifil) + Chunk("INAM", QByteArray("Tiny\0", 6)) +
                                Chunk("isng", QByteArray("EMU8000", 8));
        const QByteArray sdta = "sdta" + Chunk("smpl", smpl);

        QByteArray phdr = Name("Sine");
        Put16(phdr, 0); // program
        Put16(phdr, 0); // bank
        Put16(phdr, 0); // first zone
        // Three unused 32-bit fields; with the name and the three numbers they make up a header of
        // 38 bytes.
        phdr.append(QByteArray(12, '\0'));
        phdr += Name("EOP");
        Put16(phdr, 0);
        Put16(phdr, 0);
        Put16(phdr, unsigned(presetZonesEnd));
        phdr.append(QByteArray(12, '\0'));
        QByteArray pbag;
        // Each pair is a zone's first generator and first modulator. The zone's generators run up
        // to the next record's start, so zone 0 has generator 0 alone and the second record just
        // ends the table.
        Put16(pbag, 0), Put16(pbag, 0), Put16(pbag, 1), Put16(pbag, 0);
        QByteArray pgen;
        // The generator that names the instrument, then an empty terminal record.
        Put16(pgen, 41), Put16(pgen, unsigned(instrumentOfPreset)), Put32(pgen, 0);
        QByteArray inst = Name("Sine");
        Put16(inst, 0);
        inst += Name("EOI");
        Put16(inst, unsigned(instrumentZones));
        QByteArray ibag;
        // The one instrument zone covers generators 0 and 1, and the terminal record starts at 2.
        Put16(ibag, 0), Put16(ibag, 0), Put16(ibag, 2), Put16(ibag, 0);
        QByteArray igen;
        Put16(igen, 54), Put16(igen, 1); // looped
        // The sample's generator has to come last in its zone, so the loop mode is written before
        // it.
        Put16(igen, 53), Put16(igen, unsigned(sampleOfInstrument));
        Put32(igen, 0);
        QByteArray shdr = Name("Sine");
        // Start, end, loop start and loop end. The loop from 100 to 1100 spans ten whole periods,
        // so its end meets its start without a jump.
        Put32(shdr, 0), Put32(shdr, quint32(points)), Put32(shdr, 100), Put32(shdr, 100 + 1000);
        Put32(shdr, kRate);
        shdr.append(char(72)), shdr.append('\0'); // 480 Hz is a little flat of B4: near enough
        Put16(shdr, 0), Put16(shdr, 1);
        shdr += Name("EOS");
        // A sample header takes 46 bytes: the 20 of the name and these 26.
        shdr.append(QByteArray(26, '\0'));
        // The nine tables stand in the order the format lays down. The two modulator tables hold
        // nothing but their terminal record of 10 zero bytes.
        const QByteArray pdta = "pdta" + Chunk("phdr", phdr) + Chunk("pbag", pbag) +
                                Chunk("pmod", QByteArray(10, '\0')) + Chunk("pgen", pgen) + Chunk("inst", inst) +
                                Chunk("ibag", ibag) + Chunk("imod", QByteArray(10, '\0')) + Chunk("igen", igen) +
                                Chunk("shdr", shdr);
        QByteArray body = "sfbk" + Chunk("LIST", info) + Chunk("LIST", sdta) + Chunk("LIST", pdta);
        if (listAfterPresets)
            body += Chunk("LIST", "INFO" + Chunk("ICMT", QByteArray("late\0", 6)));
        QByteArray file = Chunk("RIFF", body);
        // The RIFF size was set from the full body, so it no longer fits once bytes are cut.
        file.chop(cutShort);
        return file;
    }
};

// The buffer ends with this call, yet callers go on to use the index, so the index must hold what
// it needs by itself.
std::optional<PresetIndex> Index(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return PresetIndex::read(buffer);
}

} // namespace

class PresetFontsTest : public QObject
{
    Q_OBJECT
    QString soundFont;
    // Filled once by initTestCase(). If that fails, Qt Test skips the other tests, so they use the
    // value without checking it again.
    std::optional<PresetIndex> generalMidi;

  private slots:
    void initTestCase()
    {
        soundFont = FindSoundFont(QString());
        QVERIFY2(!soundFont.isEmpty(), "a General MIDI SoundFont must be installed (fluid-soundfont-gm)");
        generalMidi = PresetIndex::read(soundFont);
        QVERIFY(generalMidi);
    }

    // Every melodic program of the General MIDI set and the standard drum
    // kit are there, found as FluidSynth finds them.
    void findsPresetsAsTheSynthesizerDoes_data()
    {
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("program");
        QTest::addColumn<int>("foundBank");
        QTest::addColumn<int>("foundProgram");
        QTest::newRow("piano") << 0 << 0 << 0 << 0;
        QTest::newRow("last program") << 0 << 127 << 0 << 127;
        QTest::newRow("standard kit") << 128 << 0 << 128 << 0;
        QTest::newRow("room kit") << 128 << 8 << 128 << 8;
        // The two fallbacks differ: a missing kit keeps bank 128 and takes program 0, while a
        // missing melodic bank keeps the program and takes bank 0.
        QTest::newRow("a kit the font lacks: the standard one") << 128 << 20 << 128 << 0;
        QTest::newRow("a bank the font lacks: the melodic one") << 5 << 40 << 0 << 40;
        QTest::newRow("a variation it has") << 8 << 4 << 8 << 4;
    }
    void findsPresetsAsTheSynthesizerDoes()
    {
        QFETCH(int, bank);
        QFETCH(int, program);
        QFETCH(int, foundBank);
        QFETCH(int, foundProgram);
        // The result is a position in presets(), not a program number.
        const std::optional<int> at = generalMidi->find(bank, program);
        QVERIFY(at);
        QCOMPARE(generalMidi->presets()[std::size_t(*at)].bank, foundBank);
        QCOMPARE(generalMidi->presets()[std::size_t(*at)].program, foundProgram);
    }

    // Sample for sample, from the preset's own font and from the whole one.
    void soundsAsFromTheWholeFont_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("program");
        QTest::addColumn<int>("key");
        QTest::newRow("piano, low") << 0 << 0 << 36;
        QTest::newRow("piano, high") << 0 << 0 << 96;
        QTest::newRow("violin") << 0 << 40 << 67;
        QTest::newRow("trumpet") << 0 << 56 << 70;
        QTest::newRow("flute") << 0 << 73 << 84;
        QTest::newRow("choir") << 0 << 52 << 60;
        QTest::newRow("gunshot") << 0 << 127 << 60;
        QTest::newRow("side stick, standard kit") << 9 << 0 << 37;
        QTest::newRow("snare, orchestra kit") << 9 << 48 << 38;
        QTest::newRow("snare, a kit the font lacks") << 9 << 20 << 38;
    }
    void soundsAsFromTheWholeFont()
    {
        // Both synthesizers are new for each row and play a single note, so nothing left from an
        // earlier note can make their output differ.
        QFETCH(int, channel);
        QFETCH(int, program);
        QFETCH(int, key);
        RawSynth whole(false);
        QVERIFY(fluid_synth_sfload(whole.synth.get(), soundFont.toUtf8().constData(), 1) != FLUID_FAILED);
        fluid_synth_program_change(whole.synth.get(), channel, program);

        RawSynth part(true);
        // FluidSynth treats channel 9 as the drum channel with bank 128. The index is told so
        // here, while the program change above gets it from the synthesizer.
        const std::optional<int> preset = generalMidi->find(channel == 9 ? 128 : 0, program);
        QVERIFY(preset);
        const std::string name =
            PresetFontLoader::remember({soundFont, generalMidi->sharedBytes(), generalMidi->presetData({*preset})});
        // The last argument is 0, so loading leaves the channels' presets alone; the preset is
        // selected explicitly below.
        const int id = fluid_synth_sfload(part.synth.get(), name.c_str(), 0);
        QVERIFY(id != FLUID_FAILED);
        fluid_sfont_t *font = fluid_synth_get_sfont_by_id(part.synth.get(), id);
        int presets = 0;
        fluid_sfont_iteration_start(font);
        while (fluid_sfont_iteration_next(font))
            ++presets;
        QCOMPARE(presets, 1);
        const PresetIndex::Preset &p = generalMidi->presets()[std::size_t(*preset)];
        // The bank and program found are selected, not those asked for. For kit 20, which the font
        // lacks, that is bank 128 with program 0, as the small font holds no kit 20.
        QCOMPARE(fluid_synth_program_select(part.synth.get(), channel, id, p.bank, p.program), FLUID_OK);

        const std::vector<float> expected = whole.play(channel, key);
        const std::vector<float> heard = part.play(channel, key);
        // Without this, two silent results would count as equal.
        QVERIFY2(Peak(expected) > 0.01f, "the note sounds");
        QVERIFY(heard == expected);
        PresetFontLoader::forget(name);
    }

    // The metronome's kit for its two wood blocks only: those sound sample
    // for sample as from the whole font, the keys beside them not at all.
    void aKitForSomeKeysOnly_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("sounds");
        QTest::newRow("claves, below the high wood block") << 75 << false;
        QTest::newRow("high wood block") << 76 << true;
        QTest::newRow("low wood block") << 77 << true;
        QTest::newRow("mute cuica, above the low wood block") << 78 << false;
        QTest::newRow("snare") << 38 << false;
    }
    void aKitForSomeKeysOnly()
    {
        QFETCH(int, key);
        QFETCH(bool, sounds);
        RawSynth whole(false);
        QVERIFY(fluid_synth_sfload(whole.synth.get(), soundFont.toUtf8().constData(), 1) != FLUID_FAILED);
        RawSynth part(true);
        const std::optional<int> kit = generalMidi->find(128, 0);
        QVERIFY(kit);
        // The second argument limits the kit to the keys listed.
        const QByteArray fewKeys = generalMidi->presetData({*kit}, {76, 77});
        const std::string name = PresetFontLoader::remember({soundFont, generalMidi->sharedBytes(), fewKeys});
        const int id = fluid_synth_sfload(part.synth.get(), name.c_str(), 0);
        QVERIFY(id != FLUID_FAILED);
        QCOMPARE(fluid_synth_program_select(part.synth.get(), 9, id, 128, 0), FLUID_OK);

        // No program change is needed: loading with a reset gives channel 9 its standard kit.
        const std::vector<float> expected = whole.play(9, key);
        // Shows that silence from the small font comes from the key being left out, not from a kit
        // without that key.
        QVERIFY2(Peak(expected) > 0.01f, "the whole kit sounds the key");
        const std::vector<float> heard = part.play(9, key);
        if (sounds)
            QVERIFY(heard == expected);
        else
            QCOMPARE(Peak(heard), 0.0f);
        PresetFontLoader::forget(name);
    }

    // The bytes FluidSynth reads: the original's, but for the RIFF size and
    // the new preset data at the end.
    void readsTheOriginalUpToItsPresets()
    {
        const QByteArray tiny = TinyFont{}.bytes();
        const std::optional<PresetIndex> index = Index(tiny);
        QVERIFY(index);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tiny.sf2"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(tiny);
        }
        const QByteArray tail = index->presetData({0});
        const std::string name = PresetFontLoader::remember({path, index->sharedBytes(), tail});
        // Ten bytes more than there is to read, so the count below also proves that reading stops
        // at the end.
        QByteArray made(int(index->sharedBytes() + tail.size()) + 10, '\0');
        QCOMPARE(PresetFontLoader::read(name, 0, made.data(), made.size()), index->sharedBytes() + tail.size());
        made.chop(10);
        QCOMPARE(made.left(4), QByteArray("RIFF"));
        // The RIFF size leaves out the 8 bytes of the chunk's own header.
        QCOMPARE(qFromLittleEndian<quint32>(made.constData() + 4), quint32(made.size() - 8));
        // Starts at 8, past the id and the size, because the size is written anew for the new
        // length.
        QCOMPARE(made.mid(8, index->sharedBytes() - 8), tiny.mid(8, index->sharedBytes() - 8));
        QCOMPARE(made.mid(index->sharedBytes()), tail);
        // One preset of one: its data is the original's again.
        QCOMPARE(made, tiny);
        // Read from the middle, across the size field and across the join.
        char across[6];
        // Bytes 2 to 7: the last two letters of "RIFF" and all four size bytes.
        QCOMPARE(PresetFontLoader::read(name, 2, across, 6), 6);
        QCOMPARE(QByteArray(across, 6), tiny.mid(2, 6));
        // Three bytes from the original file and three from the new preset data.
        QCOMPARE(PresetFontLoader::read(name, index->sharedBytes() - 3, across, 6), 6);
        QCOMPARE(QByteArray(across, 6), tiny.mid(index->sharedBytes() - 3, 6));
        PresetFontLoader::forget(name);
        // A forgotten name reads as empty.
        QCOMPARE(PresetFontLoader::read(name, 0, across, 6), 0);
    }

    // A file whose preset data does not hold together is not read in parts.
    void refusesFontsThatDoNotHoldTogether_data()
    {
        QTest::addColumn<std::function<void(TinyFont &)>>("fault");
        QTest::addColumn<bool>("indexed");
        QTest::newRow("as made") << std::function<void(TinyFont &)>([](TinyFont &) {}) << true;
        // The instrument table holds number 0 and the terminal record, so 1 is already out of
        // range.
        QTest::newRow("instrument past the last")
            << std::function<void(TinyFont &)>([](TinyFont &f) { f.instrumentOfPreset = 1; }) << false;
        QTest::newRow("sample past the last")
            << std::function<void(TinyFont &)>([](TinyFont &f) { f.sampleOfInstrument = 1; }) << false;
        QTest::newRow("preset zones up to the terminal one")
            << std::function<void(TinyFont &)>([](TinyFont &f) { f.presetZonesEnd = 1; }) << true;
        // The zone table has records 0 and 1, so a terminal header that points at 2 reaches past
        // it.
        QTest::newRow("preset zones past the table")
            << std::function<void(TinyFont &)>([](TinyFont &f) { f.presetZonesEnd = 2; }) << false;
        QTest::newRow("instrument zones past the table")
            << std::function<void(TinyFont &)>([](TinyFont &f) { f.instrumentZones = 2; }) << false;
        // New preset data takes the place of everything after the shared bytes, so a list behind
        // the presets would be lost.
        QTest::newRow("more after the presets")
            << std::function<void(TinyFont &)>([](TinyFont &f) { f.listAfterPresets = true; }) << false;
        QTest::newRow("cut short by a byte")
            << std::function<void(TinyFont &)>([](TinyFont &f) { f.cutShort = 1; }) << false;
    }
    void refusesFontsThatDoNotHoldTogether()
    {
        QFETCH(std::function<void(TinyFont &)>, fault);
        QFETCH(bool, indexed);
        TinyFont font;
        fault(font);
        QCOMPARE(bool(Index(font.bytes())), indexed);
    }

    void refusesWhatIsNoSoundFont_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a WAVE file") << QByteArray("RIFF\x04\0\0\0WAVE", 12);
        // The size of 4 is right, but it covers the form type alone and no list follows.
        QTest::newRow("header only") << QByteArray("RIFF\x04\0\0\0sfbk", 12);
        // The list's body starts at 20 and claims 0xfffffff0 bytes. Added in 32 bits the end would
        // wrap round to 4 and seem to lie inside the file.
        QTest::newRow("a huge size") << QByteArray("RIFF\xff\xff\xff\xffsfbkLIST\xf0\xff\xff\xffINFO", 24);
    }
    void refusesWhatIsNoSoundFont()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!Index(bytes));
    }

    // A SoundFont laid out otherwise still loads, whole, and sounds.
    void loadsWholeWhatItCannotReadInParts_data()
    {
        QTest::addColumn<bool>("listAfterPresets");
        // One font in both rows: the single preset's own, or the whole file.
        QTest::addColumn<int>("fontsHeld");
        QTest::newRow("in parts") << false << 1;
        QTest::newRow("whole") << true << 1;
    }
    void loadsWholeWhatItCannotReadInParts()
    {
        QFETCH(bool, listAfterPresets);
        QFETCH(int, fontsHeld);
        TinyFont font;
        font.listAfterPresets = listAfterPresets;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tiny.sf2"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(font.bytes());
        }
        FluidSynthPort synth(path, FluidSynthPort::Output::Offline);
        QCOMPARE(synth.open(), 0);
        QCOMPARE(synth.soundFontsHeld(), fontsHeld);
        QCOMPARE(synth.presetName(0), QStringLiteral("Sine"));
        // The tiny font sets no key range, so its one sample answers this key, a semitone below
        // its root key of 72.
        synth.send(UnpackShortMessage(NoteOnMessageForNote(71)));
        std::vector<float> left(4800), right(4800);
        QVERIFY(synth.render(left.data(), right.data(), 4800));
        QVERIFY(Peak(left) > 0.01f);
    }

    // Programs chosen one after another, each while the last one's note
    // still sounds: only the fonts channels play from are held, and the
    // sounding notes end as they would.
    void holdsOnlyWhatTheChannelsPlay()
    {
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::Offline);
        QCOMPARE(synth.open(), 0);
        QCOMPARE(synth.soundFontsHeld(), 1);
        std::vector<float> left(2400), right(2400);
        // The Note Off is followed by the next program change with nothing rendered between them,
        // so the old note has yet to fade when its font is no longer chosen.
        for (int program = 0; program < 128; ++program) {
            synth.send(UnpackShortMessage(ProgramChangeMessage(program)));
            synth.send(UnpackShortMessage(NoteOnMessageForNote(60)));
            QVERIFY(synth.render(left.data(), right.data(), 2400));
            synth.send(UnpackShortMessage(NoteOffMessageForNote(60)));
            QVERIFY(synth.soundFontsHeld() <= 1);
        }
        QVERIFY(synth.render(left.data(), right.data(), 2400));
        QCOMPARE(synth.presetName(0), generalMidi->presets()[std::size_t(*generalMidi->find(0, 127))].name);

        // The metronome's kit on the tenth channel is a second font.
        QVERIFY(synth.start({.beatMs = 500, .beats = 1, .accentEvery = 1, .leadMs = 0}));
        QCOMPARE(synth.soundFontsHeld(), 2);
        QVERIFY(synth.render(left.data(), right.data(), 2400));
        QVERIFY(Peak(left) > 0.01f);
        // A second channel on the same program shares the first one's font.
        synth.send(UnpackShortMessage(ProgramChangeMessage(127) | 1));
        // The 1 set in the status byte addresses the second channel. It plays program 127 like the
        // first, so the count stays at that font and the kit.
        QCOMPARE(synth.soundFontsHeld(), 2);
        synth.send(UnpackShortMessage(ProgramChangeMessage(0)));
        // The first channel moves to program 0 while the second stays on 127, so both fonts are
        // needed besides the kit.
        QCOMPARE(synth.soundFontsHeld(), 3);
    }
};

// Needs a core application but no display, as the sound is rendered offline.
QTEST_GUILESS_MAIN(PresetFontsTest)
#include "test_preset_fonts.moc"
