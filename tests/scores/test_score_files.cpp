// SPDX-License-Identifier: GPL-3.0-or-later
// Score files as a learner has them: pieces exported by MuseScore 3, plain
// and packed, read the same; and every kind of bad file refused with its
// sentence, nothing written and nothing waited on.

#include "scores/quoted.h"
#include "scores/scorefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Builds score files, plain and zipped, good and broken, and checks what the loader makes of them:
// a score with the right notes, bars and title, or a refusal whose sentence names the cause. Most
// broken cases start from one small valid score and change a single thing, so the expected
// sentence can only come from that change. Zips are made with libzip and then, for some cases,
// altered byte by byte at fixed header offsets, so packing has to come before altering. Data slots
// supply the rows, and the slot of the same name runs once for each. Fixtures on disk live in
// temporary folders that go away with the test.
constexpr std::int64_t Q = kTicksPerQuarter;

QString Piece(const QString &name)
{
    return QStringLiteral(QV_SCORE_PIECES "/") + name;
}

const QByteArray kGood = R"(<?xml version="1.0"?>
<score-partwise version="3.1"><part-list><score-part id="P1"><part-name>P</part-name></score-part></part-list>
<part id="P1"><measure number="1"><attributes><divisions>1</divisions></attributes>
<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration></note></measure></part></score-partwise>
)";

// kGood with `from` replaced by `to`.
QByteArray Good(const char *from, const char *to)
{
    QByteArray x = kGood;
    // Replaces every match, not just the first. A pattern that matches nothing leaves kGood as it
    // was, so `from` has to agree with its text byte for byte.
    x.replace(from, to);
    return x;
}

// The order of entries in a list is the order in the zip, and StatingSize alters whichever comes
// first.
struct Entry {
    QByteArray name;
    QByteArray data;
};

// A zip of `entries`, deflated.
QByteArray Zip(const std::vector<Entry> &entries)
{
    QTemporaryDir dir;
    // libzip wants a path as bytes in the file system's own encoding.
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("z.zip")));
    int err = 0;
    zip_t *z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const Entry &e : entries) {
        // The last argument 0 tells libzip not to free the bytes. It does not copy them either and
        // reads them only in zip_close, so `entries` has to outlive that call.
        zip_source_t *s = zip_source_buffer(z, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        zip_file_add(z, e.name.constData(), s, ZIP_FL_ENC_UTF_8);
    }
    // The archive is written here and not by the calls before; reading the file any earlier would
    // find nothing packed.
    zip_close(z);
    QFile f(QString::fromLocal8Bit(path));
    f.open(QIODevice::ReadOnly);
    // The bytes are in memory before `dir` goes out of scope and takes the file with it.
    return f.readAll();
}

// `root` goes into the XML unescaped, so it may not hold quotes, ampersands or angle brackets.
// Nothing checks that the zip has such an entry, which lets a row name one that is not there.
QByteArray Container(const char *root)
{
    return QByteArray("<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"") + root +
           "\" media-type=\"application/vnd.recordare.musicxml+xml\"/></rootfiles></container>";
}

// The zip with its first entry's stated size changed to `size`, in the
// local header and in the central directory alike.
QByteArray StatingSize(QByteArray zip, quint32 size)
{
    // Zip fields are little-endian: 101 MiB is 0x06500000 and goes in as 00 00 50 06. The bytes
    // are overwritten in place, so no offset in the zip moves.
    auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((size >> (8 * i)) & 0xff);
    };
    put(22); // local file header: uncompressed size
    // The first central record describes the first entry, as libzip writes both in the same order.
    // Its size field is at 24 and not 22, as the record has two more bytes ahead of the shared
    // fields.
    const qsizetype central = zip.indexOf("PK\x01\x02");
    put(central + 24);
    return zip;
}

// What the zip's entries come to unpacked and packed, as its directory says.
std::pair<zip_uint64_t, zip_uint64_t> Sizes(const QByteArray &zip)
{
    zip_error_t error;
    zip_error_init(&error);
    // The source only points at the bytes of `zip`, which stay put until zip_discard. Once the zip
    // is open it owns the source, so there is no separate free.
    zip_source_t *source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &error);
    zip_t *z = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!z)
        qFatal("the test's own zip does not open");
    zip_uint64_t unpacked = 0, packed = 0;
    // These are the stated sizes from the directory; nothing is unpacked to measure it. Headers
    // and names are not counted, only the entries' data.
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        unpacked += st.size;
        packed += st.comp_size;
    }
    // Closes without writing anything back, which suits a zip opened only to be read.
    zip_discard(z);
    return {unpacked, packed};
}

// A packed score whose entries unpack to exactly `ratio` times their packed
// size plus `over` bytes, for a ratio well under the 1000:1 of blanks alone
// (found from 20:1 to 250:1). Deflated blanks beside the score make up the
// difference: a few jumps by what is missing come near; there one blank more
// adds a byte unpacked while what they pack to mostly stays the same for a
// few hundred blanks, so a count close by lands on it. Now and then it packs
// a byte smaller just where the mark falls; a line or two more at the end of
// the score moves the mark.
QByteArray PackedAtRatio(std::int64_t ratio, std::int64_t over)
{
    QByteArray zip;
    for (int lines = 0; lines < 8; ++lines) {
        // Builds the zip with so many blanks and returns how many unpacked bytes it is short of
        // the mark: positive is too few, negative too many, 0 exact. It leaves the zip it built in
        // `zip`, so the one returned below is always the last one measured.
        const auto missing = [&](std::int64_t blanks) {
            zip = Zip({{"META-INF/container.xml", Container("score.musicxml")},
                       {"score.musicxml", kGood + QByteArray(lines, '\n')},
                       {"blanks.txt", QByteArray(qsizetype(blanks), ' ')}});
            const auto [unpacked, packed] = Sizes(zip);
            return ratio * std::int64_t(packed) + over - std::int64_t(unpacked);
        };
        // Adding the shortfall in blanks nearly closes it, since the blanks themselves pack to
        // about a thousandth. At 100:1 each jump leaves roughly a tenth: short by 100000, then
        // about 10000, 1000, 100 and 10. The clamp at 0 keeps the count from going negative when a
        // jump overshoots.
        std::int64_t blanks = 0;
        for (int jump = 0; jump < 4; ++jump)
            blanks = std::max<std::int64_t>(0, blanks + missing(blanks));
        for (std::int64_t step = 0; step < 600; ++step) {
            // Tries the counts around the estimate from the nearest outwards: steps 0, 1, 2, 3, 4
            // give +0, +1, -1, +2, -2, and the last ones reach -299 and +300.
            const std::int64_t tried = blanks + (step % 2 ? (step + 1) / 2 : -step / 2);
            // The sign is tested first, so no array of negative length is asked for.
            if (tried >= 0 && missing(tried) == 0)
                return zip;
        }
    }
    // Ends the test program, so a caller never gets a zip that is off the mark.
    qFatal("no zip of %lld:1 and %lld bytes found", qlonglong(ratio), qlonglong(over));
}

// A zip of `entries`, stored as they are: their bytes can be changed in
// place after packing.
QByteArray StoredZip(const std::vector<Entry> &entries)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("z.zip")));
    int err = 0;
    zip_t *z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const Entry &e : entries) {
        zip_source_t *s = zip_source_buffer(z, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        // The index is needed to set the method for this very entry; without the next call libzip
        // would deflate it.
        const zip_int64_t index = zip_file_add(z, e.name.constData(), s, ZIP_FL_ENC_UTF_8);
        // Stored bytes stand in the zip as plain text, so a test can find and replace them. A
        // replacement of the same length keeps all offsets right, while the checksum stays that of
        // the old bytes.
        zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    zip_close(z);
    QFile f(QString::fromLocal8Bit(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The field of `width` bytes at `local` in entry `name`'s local header and
// at `central` in its central directory record set to `value`, or or-ed
// with it: a zip whose two records still agree.
QByteArray WithField(QByteArray zip, const QByteArray &name, int local, int central, quint32 value, int width,
                     bool orred = false)
{
    // Reads the old value before writing, so that or-ing a flag in keeps the other bits of the
    // field. Only `width` bytes are touched: at width 2 the field after it stays whole.
    const auto put = [&](qsizetype at) {
        quint32 old = 0;
        for (int i = 0; i < width; ++i)
            old |= quint32(uchar(zip[at + i])) << (8 * i);
        const quint32 v = orred ? old | value : value;
        for (int i = 0; i < width; ++i)
            zip[at + i] = char((v >> (8 * i)) & 0xff);
    };
    // Each entry has one local header and one central record, so exactly two matches are right.
    // Fewer means the name is wrong; more means that a signature was matched elsewhere or the name
    // is there twice.
    int found = 0;
    // The fixed part of a local header is 30 bytes and that of a central record 46, and the name
    // follows directly in both. Comparing the name there picks the entry and passes over signature
    // bytes that turn up by chance in packed data.
    for (const auto &[signature, nameAt] : {std::pair{QByteArray("PK\x03\x04"), 30}, {QByteArray("PK\x01\x02"), 46}})
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 1))
            if (zip.mid(at + nameAt, name.size()) == name) {
                // `nameAt` also tells which kind of record this is, and with it which of the two
                // offsets applies.
                put(at + (nameAt == 30 ? local : central));
                ++found;
            }
    if (found != 2)
        qFatal("entry %s not found in the test's own zip", name.constData());
    return zip;
}

// Only the recorded checksum changes, not the data, so the entry still unpacks and fails in the
// comparison at its end. As with the other fields here, the central offset is the local one plus
// 2.
QByteArray WithCrc(const QByteArray &zip, const QByteArray &name, quint32 crc)
{
    return WithField(zip, name, 14, 16, crc, 4);
}
// The data stays as it was packed and only the method number changes, so a reader has to refuse by
// the number before it tries to unpack.
QByteArray WithMethod(const QByteArray &zip, const QByteArray &name, quint16 method)
{
    return WithField(zip, name, 8, 10, method, 2);
}
// Flag bit 0 of the general purpose flags: the entry is encrypted.
QByteArray Encrypted(const QByteArray &zip, const QByteArray &name)
{
    // Only the flag is set and the bytes stay unencrypted. It is or-ed in, as the same two bytes
    // hold other flags too.
    return WithField(zip, name, 6, 8, 1, 2, true);
}

// On Unix, FIFOs are listed only with QDir::System and dot files only with QDir::Hidden. Without
// them a hidden temporary file left by the loader would go unnoticed.
QStringList Listing(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data runs first and fills the table;
// its partner then runs once a row and fetches the columns by name, so the names in addColumn and
// QFETCH have to agree.
class TestScoreFiles : public QObject
{
    Q_OBJECT
  private slots:
    void exportedPiecesReadAlikePlainAndPacked_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<int>("bars");
        QTest::addColumn<int>("struck");
        QTest::addColumn<int>("staves");
        QTest::addColumn<TimeSignature>("time");
        QTest::addColumn<int>("fifths");
        QTest::addColumn<QStringList>("firstBar"); // struck notes of bar 1, in order
        QTest::newRow("Ode to Joy, a melody")
            << "ode" << 8 << 30 << 1 << TimeSignature{4, 4} << 1 << QStringList{"F♯4", "F♯4", "G4", "A4"};
        QTest::newRow("Minuet in G, both hands") << "minuet" << 8 << 32 + 13 << 2 << TimeSignature{3, 4} << 1
                                                 << QStringList{"D5", "G3", "B3", "G4", "A4", "B4", "A3", "C5"};
        QTest::newRow("a jig in 6/8 with a chord")
            << "jig" << 5 << 12 << 1 << TimeSignature{6, 8} << 0 << QStringList{"C5", "D5", "E5", "F5"};
    }
    void exportedPiecesReadAlikePlainAndPacked()
    {
        QFETCH(QString, piece);
        QFETCH(int, bars);
        QFETCH(int, struck);
        QFETCH(int, staves);
        QFETCH(TimeSignature, time);
        QFETCH(int, fifths);
        QFETCH(QStringList, firstBar);
        const ScoreLoad plain = LoadScoreFile(Piece(piece + ".musicxml"));
        const ScoreLoad packed = LoadScoreFile(Piece(piece + ".mxl"));
        // Both loads are checked before the loop, which dereferences `score` without asking again.
        QVERIFY2(plain.score, qPrintable(plain.error));
        QVERIFY2(packed.score, qPrintable(packed.error));
        for (const ScoreLoad *load : {&plain, &packed}) {
            const Score &s = *load->score;
            QCOMPARE(s.title, piece); // MuseScore's import names none: the file's name
            QCOMPARE(s.parts.size(), std::size_t(1));
            const ScorePart &p = s.parts[0];
            QCOMPARE(int(p.measures.size()), bars);
            QCOMPARE(p.struckNotes(), struck);
            QCOMPARE(p.staves, staves);
            // The running sum of bar lengths, which each bar's start has to equal. In 3/4 the bars
            // start at 0, 3, 6 quarters and so on; a gap or an overlap shows at the first bar
            // after it.
            std::int64_t at = 0;
            for (const ScoreMeasure &m : p.measures) {
                QCOMPARE(m.time, time);
                QCOMPARE(m.key.fifths(), fifths);
                QCOMPARE(m.start, at);
                QCOMPARE(m.length, m.fullLength()); // every bar adds up to its time signature
                at += m.length;
            }
            // Bars are counted from 0 here. Asking struck() first leaves out rests, which have no
            // pitch to name, and notes held over by a tie.
            QStringList first;
            for (const ScoreNote &n : p.notes)
                if (n.measure == 0 && n.struck())
                    first << n.pitch->name();
            QCOMPARE(first, firstBar);
            for (const ScoreNote &n : p.notes) {
                QVERIFY(n.start >= p.measures[std::size_t(n.measure)].start);
                // A note may end exactly on its bar line but not beyond it; longer sounds are
                // written as tied notes.
                QVERIFY(n.start + n.length <=
                        p.measures[std::size_t(n.measure)].start + p.measures[std::size_t(n.measure)].length);
            }
        }
        // Counts all notes, rests and tied ones included, where struckNotes() above would miss a
        // difference between the two files in those.
        QCOMPARE(plain.score->parts[0].notes.size(), packed.score->parts[0].notes.size());
        QCOMPARE(plain.score->tempo, packed.score->tempo);
    }

    void minuetFirstBarInTime()
    {
        const ScoreLoad load = LoadScoreFile(Piece(QStringLiteral("minuet.mxl")));
        QVERIFY2(load.score, qPrintable(load.error));
        const ScorePart &p = load.score->parts[0];
        // Right hand D5 quarter then G4 A4 B4 C5 eighths; left hand G3+B3 half then A3.
        struct Want {
            const char *name;
            std::int64_t start;
            int staff;
        };
        // Also fixes the order of notes: by start, then upper staff before lower, then low to high
        // within a chord. So D5 comes before G3 and B3 at 0, and B4 before A3 at two quarters. An
        // eighth is Q / 2, which puts A4 at 3 * Q / 2.
        const Want want[] = {{"D5", 0, 1},         {"G3", 0, 2},     {"B3", 0, 2},     {"G4", Q, 1},
                             {"A4", 3 * Q / 2, 1}, {"B4", 2 * Q, 1}, {"A3", 2 * Q, 2}, {"C5", 5 * Q / 2, 1}};
        int i = 0;
        for (const ScoreNote &n : p.notes) {
            if (n.measure != 0 || !n.struck())
                continue;
            QCOMPARE(n.pitch->name(), QString::fromUtf8(want[i].name));
            QCOMPARE(n.start, want[i].start);
            QCOMPARE(n.staff, want[i].staff);
            ++i;
        }
        // The loop only checks the notes it meets, so a bar that came out short would pass without
        // this count.
        QCOMPARE(i, 8);
        QCOMPARE(load.score->tempo, std::optional<double>(110.0));
    }

    void badFilesAreRefusedWithTheirSentence_data()
    {
        QTest::addColumn<QString>("kind"); // "file", "none", "folder", "fifo", "locked", "sparse", "failing"
        QTest::addColumn<QByteArray>("bytes");
        // A part of the sentence, not all of it. A plain literal fits this column because Qt Test
        // turns it into a QString; the bytes column needs a real QByteArray.
        QTest::addColumn<QString>("says");

        QTest::newRow("no such file") << "none" << QByteArray() << "找不到文件";
        QTest::newRow("a folder") << "folder" << QByteArray() << "是文件夹";
        // Opening a FIFO to read waits until someone writes, and nobody does here. A loader that
        // opened it in the usual way would hang the test instead of failing it.
        QTest::newRow("a FIFO, never waited on") << "fifo" << QByteArray() << "不是普通文件";
        QTest::newRow("unreadable") << "locked" << kGood << "没有权限读取";
        // A plain file whose reading fails, for root too: its memory at address 0.
        QTest::newRow("a read that fails") << "failing" << QByteArray() << "无法读取";
        QTest::newRow("empty") << "file" << QByteArray() << "是空的";
        QTest::newRow("only blanks") << "file" << QByteArray(" \n\t\n") << "是空的";
        QTest::newRow("over 20 MB") << "sparse" << QByteArray() << "超过 20 MB";
        QTest::newRow("malformed XML, line and column")
            << "file" << Good("</note></measure>", "</note></measur>") << "格式有误：第 4 行第";
        QTest::newRow("not XML at all") << "file" << QByteArray("hello, this is text") << "格式有误";
        QTest::newRow("XML, not MusicXML") << "file" << QByteArray("<html><body/></html>") << "不是 MusicXML";
        QTest::newRow("score-timewise") << "file"
                                        << QByteArray("<score-timewise><measure number=\"1\"/></score-timewise>")
                                        << "score-timewise";
        QTest::newRow("a part with only rests")
            << "file" << Good("<pitch><step>C</step><octave>4</octave></pitch>", "<rest/>") << "没有可以弹的音符";
        // Each level multiplies by ten: `a` is 10 letters, `b` 100 and `c` 1000. The file is
        // refused for declaring entities at all, whatever size they would grow to.
        QTest::newRow("a DOCTYPE with entities")
            << "file"
            << QByteArray("<?xml version='1.0'?><!DOCTYPE score-partwise [<!ENTITY a 'aaaaaaaaaa'>\n"
                          "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>]>\n"
                          "<score-partwise><movement-title>&c;</movement-title></score-partwise>")
            << "实体";
        QTest::newRow("an external entity, never fetched")
            << "file"
            << QByteArray("<?xml version='1.0'?><!DOCTYPE score-partwise [<!ENTITY x SYSTEM 'http://127.0.0.1:9/x'>]>\n"
                          "<score-partwise><movement-title>&x;</movement-title></score-partwise>")
            << "实体";
        QTest::newRow("divisions 0") << "file" << Good("<divisions>1<", "<divisions>0<") << "divisions";
        QTest::newRow("divisions above a million")
            << "file" << Good("<divisions>1<", "<divisions>1000001<") << "divisions";
        QTest::newRow("a negative duration") << "file" << Good("<duration>4<", "<duration>-4<") << "duration";
        // With 1 division to the quarter, 260 is 260 quarters or 65 whole notes. The accepted
        // limit, 256, is 64.
        QTest::newRow("a duration of 65 wholes") << "file" << Good("<duration>4<", "<duration>260<") << "duration";
        QTest::newRow("a fractional duration") << "file" << Good("<duration>4<", "<duration>1.5<") << "duration";
        QTest::newRow("octave 10") << "file" << Good("<octave>4<", "<octave>10<") << "octave";
        QTest::newRow("octave -1") << "file" << Good("<octave>4<", "<octave>-1<") << "octave";
        // Octave 9 is allowed by itself, so this gets past the octave check and fails on the
        // pitch: A9 would be MIDI note 12 * 10 + 9 = 129, and the top one is 127.
        QTest::newRow("above the top MIDI note")
            << "file" << Good("<step>C</step><octave>4<", "<step>A</step><octave>9<") << "pitch";
        QTest::newRow("alter 3") << "file" << Good("<step>C</step>", "<step>C</step><alter>3</alter>") << "alter";
        QTest::newRow("a step H") << "file" << Good("<step>C</step>", "<step>H</step>") << "step";
        QTest::newRow("time 0/4") << "file"
                                  << Good("</divisions>",
                                          "</divisions><time><beats>0</beats><beat-type>4</beat-type></time>")
                                  << "time";
        QTest::newRow("time 3/5") << "file"
                                  << Good("</divisions>",
                                          "</divisions><time><beats>3</beats><beat-type>5</beat-type></time>")
                                  << "time";
        QTest::newRow("fifths 8") << "file" << Good("</divisions>", "</divisions><key><fifths>8</fifths></key>")
                                  << "key";
        QTest::newRow("staff 9") << "file" << Good("<duration>4</duration>", "<duration>4</duration><staff>9</staff>")
                                 << "staff";
        // The only note ends at 4 divisions, so going back 5 would land one before the start of
        // the bar.
        QTest::newRow("backup before the bar")
            << "file" << Good("</note></measure>", "</note><backup><duration>5</duration></backup></measure>")
            << "backup";

        QTest::newRow("mxl: broken zip") << "file" << QByteArray("PK\x03\x04 this is not a zip at all") << "已损坏";
        QTest::newRow("mxl: no container")
            << "file" << Zip({{"score.musicxml", kGood}}) << "缺少目录文件 META-INF/container.xml";
        QTest::newRow("mxl: container names no root")
            << "file" << Zip({{"META-INF/container.xml", "<container/>"}, {"score.musicxml", kGood}}) << "没有写明";
        QTest::newRow("mxl: root file missing")
            << "file" << Zip({{"META-INF/container.xml", Container("gone.musicxml")}, {"score.musicxml", kGood}})
            << "找不到它写明的乐谱文件";
        // Neither the container nor the score refers to the stray entry; its name alone is enough
        // to refuse the whole file.
        QTest::newRow("mxl: an entry climbing out with ..")
            << "file"
            << Zip({{"META-INF/container.xml", Container("score.musicxml")},
                    {"score.musicxml", kGood},
                    {"../../.bashrc", "echo"}})
            << "指向包外";
        // The 8 MiB of blanks pack about 1000:1, far beyond the ratio, yet stay well under the 100
        // MB limit, so that the other sentence cannot be the one given.
        QTest::newRow("mxl: over 100 times its packed size")
            << "file"
            << Zip({{"META-INF/container.xml", Container("score.musicxml")},
                    {"score.musicxml", kGood + QByteArray(8 * 1024 * 1024, ' ')}})
            << "100 倍";
        // The score is put first because StatingSize alters the first entry. The stated size is
        // far over 100 times the packed bytes as well, so the row also fixes that the size limit
        // is the one reported.
        QTest::newRow("mxl: stating more than 100 MB")
            << "file"
            << StatingSize(Zip({{"score.musicxml", kGood}, {"META-INF/container.xml", Container("score.musicxml")}}),
                           101u * 1024 * 1024)
            << "超过 100 MB";
    }
    void badFilesAreRefusedWithTheirSentence()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        QTemporaryDir dir;
        // The name stays the same for every row, plain XML included: what the file holds decides
        // how it is read, not its ending.
        const QString path = dir.filePath(QStringLiteral("piece.mxl"));
        // The file is closed, and so written out, at the end of this block, before the loader
        // opens it. The kind "none" matches no branch and leaves the path empty.
        if (kind == u"file" || kind == u"locked") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        } else if (kind == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("piece.mxl")));
        } else if (kind == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"sparse") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kGood);
            // Growing the file by resize needs no 20 MB written. One byte above the limit is the
            // smallest size to be refused.
            QVERIFY(f.resize(kLargestScoreFile + 1));
        }
        if (kind == u"locked") {
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
            if (::geteuid() == 0)
                QSKIP("root reads a file whatever its permissions");
        }
        // Taken once the fixture is in place, so any difference afterwards is the loader's doing.
        const QStringList before = Listing(dir.path());
        const ScoreLoad load = LoadScoreFile(kind == u"failing" ? QStringLiteral("/proc/self/mem") : path);
        QVERIFY(!load.score);
        QVERIFY2(load.error.contains(says), qPrintable(load.error));
        QCOMPARE(Listing(dir.path()), before); // nothing written beside it
    }

    // A packed file may unpack to 100 times what it packs to, not a byte
    // more (the figure its refusal states). The pieces exported by MuseScore
    // here come to 5:1 to 10:1; blanks alone pack about 1000:1.
    void packedAtMostAHundredTimesOver_data()
    {
        QTest::addColumn<std::int64_t>("over"); // bytes unpacked over 100 times the packed
        QTest::addColumn<bool>("opened");
        QTest::newRow("100 times exactly") << std::int64_t(0) << true;
        QTest::newRow("a byte over 100 times") << std::int64_t(1) << false;
    }
    void packedAtMostAHundredTimesOver()
    {
        QFETCH(std::int64_t, over);
        QFETCH(bool, opened);
        const QByteArray zip = PackedAtRatio(100, over);
        const auto [unpacked, packed] = Sizes(zip);
        // Measured again from the zip itself, so that a slip in the search shows here and is not
        // blamed on the loader. With 1000 bytes packed, 100000 unpacked would open and 100001
        // would not.
        QCOMPARE(std::int64_t(unpacked), 100 * std::int64_t(packed) + over); // the fixture is what it says
        const ScoreLoad load = ReadScoreBytes(zip, QStringLiteral("piece.mxl"));
        QCOMPARE(bool(load.score), opened);
        if (!opened)
            QVERIFY2(load.error.contains(QStringLiteral("100 倍")), qPrintable(load.error));
    }

    // The near side of the limits refused above: a million divisions against a million and one, 64
    // wholes against 65. Moving a limit means changing the rows in both tables.
    void theLimitsThemselvesAreAccepted_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("divisions a million") << Good("<divisions>1<", "<divisions>1000000<");
        QTest::newRow("octave 9 (C9)") << Good("<octave>4<", "<octave>9<");
        // The lowest pitch tried: D0 is MIDI note 14, and two semitones down makes 12.
        QTest::newRow("octave 0 and alter -2")
            << Good("<step>C</step><octave>4<", "<step>D</step><alter>-2</alter><octave>0<");
        QTest::newRow("a duration of 64 wholes") << Good("<duration>4<", "<duration>256<");
        QTest::newRow("fifths -7") << Good("</divisions>", "</divisions><key><fifths>-7</fifths></key>");
        QTest::newRow("time 3+2/8") << Good("</divisions>", "</divisions><time><beats>3+2</beats><beat-type>8"
                                                            "</beat-type></time>");
        QTest::newRow("the usual DOCTYPE without entities")
            << Good("<score-partwise", "<!DOCTYPE score-partwise PUBLIC '-//Recordare//DTD MusicXML 3.1 Partwise//EN' "
                                       "'http://www.musicxml.org/dtds/partwise.dtd'>\n<score-partwise");
        // A folder within the package is fine; only a path leading out of it is refused.
        QTest::newRow("packed, the root in a folder")
            << Zip({{"META-INF/container.xml", Container("s/score.musicxml")}, {"s/score.musicxml", kGood}});
        QTest::newRow("UTF-16 with a byte order mark") << [] {
            QByteArray x = QByteArray("\xff\xfe");
            const QString text =
                QString::fromUtf8(Good("<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>"));
            // utf16() gives code units in the machine's own byte order, which agrees with the mark
            // FF FE on a little-endian one. Each unit is two bytes, hence size() * 2.
            x.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
            return x;
        }();
    }
    void theLimitsThemselvesAreAccepted()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("piece.musicxml"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closed by hand because `f` is still in scope during the load and buffered bytes would
        // not be in the file yet.
        f.close();
        const ScoreLoad load = LoadScoreFile(path);
        QVERIFY2(load.score, qPrintable(load.error));
        // kGood has no title, so the file's name without its ending stands in. This row set also
        // gives a zip under a .musicxml name, which has to open all the same.
        QCOMPARE(load.score->title, QStringLiteral("piece"));
    }
    // An entry is read to its end, where libzip compares its checksum; one
    // it will not give is said to be what it is, not missing.
    void packedEntriesThatCannotBeReadSayWhy_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says"); // empty: opened
        const QByteArray container = "META-INF/container.xml";
        const QByteArray score = "score.musicxml";
        const QByteArray stored = StoredZip({{container, Container(score)}, {score, kGood}});
        const QByteArray deflated = Zip({{container, Container(score)}, {score, kGood}});
        QByteArray changed = stored;
        // Both texts are equally long, so every size and offset in the zip still holds and only
        // the checksum can tell.
        changed.replace("<step>C</step>", "<step>D</step>"); // after packing: its checksum is C's
        QTest::newRow("stored, whole") << stored << "";
        QTest::newRow("deflated, whole") << deflated << "";
        QTest::newRow("stored, the score changed after packing")
            << changed << "压缩乐谱“piece.mxl”里的“score.musicxml”已损坏：解开的内容与它记下的校验值不符，没有打开。";
        QTest::newRow("deflated, the score's checksum wrong")
            << WithCrc(deflated, score, 0x12345678)
            << "压缩乐谱“piece.mxl”里的“score.musicxml”已损坏：解开的内容与它记下的校验值不符，没有打开。";
        QTest::newRow("the container's checksum wrong")
            << WithCrc(deflated, container, 0x12345678)
            << "压缩乐谱“piece.mxl”里的“META-INF/container.xml”已损坏：解开的内容与它记下的校验值不符，没有打开。";
        QTest::newRow("the score encrypted")
            << Encrypted(deflated, score)
            << "压缩乐谱“piece.mxl”里的“score.musicxml”加了密码，QuorVane 解不开，没有打开。";
        QTest::newRow("the container encrypted")
            << Encrypted(deflated, container)
            << "压缩乐谱“piece.mxl”里的“META-INF/container.xml”加了密码，QuorVane 解不开，没有打开。";
        // Made from the stored zip: the bytes would be readable as they are, and the method number
        // alone is what stops it.
        QTest::newRow("the score imploded (method 6)") << WithMethod(stored, score, 6)
                                                       << "压缩乐谱“piece.mxl”里的“score.musicxml”用了 QuorVane "
                                                          "解不开的压缩方式，没有打开。请在记谱软件里重新导出。";
        QTest::newRow("the container in PPMd (method 98)")
            << WithMethod(stored, container, 98)
            << "压缩乐谱“piece.mxl”里的“META-INF/container.xml”用了 QuorVane 解不开的压缩方式，没有打开。请在记谱软件里"
               "重新导出。";
        QByteArray garbled = deflated;
        // This needs the deflated zip. In the stored one the container comes first and its own
        // text names the score, so the search would stop there instead of at the entry's header.
        const qsizetype data = garbled.indexOf(score) + score.size(); // the score's packed bytes follow its name
        // Inverts 20 bytes, from the fifth to the twenty-fourth. That may break the deflate stream
        // or merely unpack to other text, so the row asks only for the part of the sentence that
        // names the entry as damaged.
        for (qsizetype i = data + 4; i < data + 24; ++i)
            garbled[i] = char(~garbled[i]);
        QTest::newRow("deflated, its packed bytes garbled") << garbled << "里的“score.musicxml”已损坏";
        QTest::newRow("stated a byte shorter than it is")
            << WithField(stored, score, 22, 24, quint32(kGood.size() - 1), 4) << "里的“score.musicxml”已损坏";
        // The name runs to 209 characters, of which the first 200 are all "n". That is what lets
        // the expected quote be written as kMostQuoted times "n" and an ellipsis.
        const QByteArray longName = QByteArray(200, 'n') + ".musicxml";
        QTest::newRow("a long name, quoted short")
            << Encrypted(Zip({{container, Container(longName.constData())}, {longName, kGood}}), longName)
            << QStringLiteral("压缩乐谱“piece.mxl”里的“%1…”加了密码，QuorVane 解不开，没有打开。")
                   .arg(QString(kMostQuoted, u'n'));
        QTest::newRow("a long name missing, quoted short")
            << Zip({{container, Container(longName.constData())}, {score, kGood}})
            << QStringLiteral("压缩乐谱“piece.mxl”里找不到它写明的乐谱文件“%1…”。").arg(QString(kMostQuoted, u'n'));
    }
    void packedEntriesThatCannotBeReadSayWhy()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        const ScoreLoad load = ReadScoreBytes(bytes, QStringLiteral("piece.mxl"));
        // The row's text chooses the check: empty means it has to open, a full sentence is
        // compared whole, and a fragment is only looked for.
        if (says.isEmpty()) {
            QVERIFY2(load.score, qPrintable(load.error));
            // Opening is not enough: the note has to be the C4 that was packed.
            QCOMPARE(load.score->parts.at(0).notes.at(0).pitch->name(), QStringLiteral("C4"));
        } else if (says.startsWith(u"压缩乐谱")) {
            QVERIFY(!load.score);
            QCOMPARE(load.error, says);
        } else {
            QVERIFY(!load.score);
            QVERIFY2(load.error.contains(says), qPrintable(load.error));
        }
    }
};

// Runs the slots with no GUI, so no display is needed. The .moc below is there because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestScoreFiles)
#include "test_score_files.moc"
