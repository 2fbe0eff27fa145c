// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/scorefile.h"

#include "scores/musicxml.h"
#include "scores/quoted.h"

#include <QFileInfo>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

#ifdef Q_OS_WIN
#include <QFile>
#else
#include "dynlib/openedlibrary.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{

// Turns a path or a block of bytes into a Score, or into one sentence saying why not.
// LoadScoreFile reads the whole file under a size limit and hands it to ReadScoreBytes, which goes
// by the first four bytes: a zip archive goes to ReadPacked, anything else straight to
// ReadMusicXml. ReadPacked looks over the archive's entries, finds the score's path in
// META-INF/container.xml and unpacks that entry. libzip is reached through the table that Zip()
// fills once, and its `loaded` flag must be checked before any of its functions is called.
QString Named(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // A path ending in a slash, such as "scores/", has no file name; the whole path is quoted
    // then, so the sentence does not show empty quotes.
    return name.isEmpty() ? path : name;
}

// Keeps the rule of ScoreLoad: a refusal carries its sentence and no score.
ScoreLoad Refused(const QString &sentence)
{
    return {std::nullopt, sentence};
}

// The limit is spelled out in the sentence, apart from kLargestScoreFile, so a change to the
// constant needs a change here too.
QString TooLarge(const QString &path)
{
    return QStringLiteral("“%1”超过 20 MB，不像是一份乐谱，没有打开。").arg(Named(path));
}

// The file's bytes, or the sentence why not.
std::optional<QByteArray> ReadPlainFile(const QString &path, QString &error)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("找不到文件“%1”。").arg(Named(path));
        return std::nullopt;
    }
    if (info.isDir()) {
        error = QStringLiteral("“%1”是文件夹，不是乐谱文件。").arg(Named(path));
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取“%1”。").arg(Named(path));
        return std::nullopt;
    }
    if (f.size() > kLargestScoreFile) {
        error = TooLarge(path);
        return std::nullopt;
    }
    // Asks for one byte over the limit, so that a file grown since the size was checked shows
    // itself as too large below.
    QByteArray bytes = f.read(kLargestScoreFile + 1);
#else
    // Opened without waiting and looked at through the descriptor itself, so
    // a pipe put in the file's place after any check cannot hold us up.
    const QByteArray local = QFile::encodeName(path);
    // O_CLOEXEC keeps the descriptor from programs started meanwhile, and O_NOCTTY keeps a
    // terminal device at this path from becoming our controlling terminal.
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Copied at once, since building the sentence may call functions that set errno again.
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR)
            error = QStringLiteral("找不到文件“%1”。").arg(Named(path));
        else if (e == EACCES || e == EPERM)
            error = QStringLiteral("没有权限读取“%1”。").arg(Named(path));
        else
            error = QStringLiteral("无法读取“%1”。").arg(Named(path));
        return std::nullopt;
    }
    // Owns the descriptor, so each return below closes it.
    const std::unique_ptr<int, void (*)(int *)> closer(new int(fd), [](int *d) {
        ::close(*d);
        delete d;
    });
    struct stat st {
    };
    if (::fstat(fd, &st) != 0) {
        error = QStringLiteral("无法读取“%1”。").arg(Named(path));
        return std::nullopt;
    }
    // Opening a folder for reading succeeds on these systems, so it is told apart here and not by
    // the open above.
    if (S_ISDIR(st.st_mode)) {
        error = QStringLiteral("“%1”是文件夹，不是乐谱文件。").arg(Named(path));
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        error = QStringLiteral("“%1”不是普通文件（是管道或设备），不能当作乐谱打开。").arg(Named(path));
        return std::nullopt;
    }
    if (st.st_size > kLargestScoreFile) {
        error = TooLarge(path);
        return std::nullopt;
    }
    QByteArray bytes;
    // The spare byte lets the end be seen without growing the buffer: a file of 1000 bytes gets
    // 1001, the first read fills 1000, and the next has room for one and returns 0.
    bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) { // the file grew while it was read
            if (got > kLargestScoreFile) {
                error = TooLarge(path);
                return std::nullopt;
            }
            // Since `got` is at most the limit here, the new size is always larger than the old
            // and the next read has room. A full buffer of 1001 grows to 6098; the cap of one byte
            // over the limit is enough to prove a file too large.
            bytes.resize(std::min<qsizetype>(got * 2 + 4096, kLargestScoreFile + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        // A signal interrupted the read before it gave anything; it is simply asked again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = QStringLiteral("无法读取“%1”。").arg(Named(path));
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
    }
    // The buffer is larger than what was read, and its unused tail must not reach the parser.
    bytes.truncate(got);
#endif
    // Matters for the Windows branch, whose read may have fetched the extra byte; the loop of the
    // other branch has already refused such a file.
    if (bytes.size() > kLargestScoreFile) {
        error = TooLarge(path);
        return std::nullopt;
    }
    // A file of nothing but blanks counts as empty too, and is told so instead of getting a
    // parser's complaint.
    if (bytes.trimmed().isEmpty()) {
        error = QStringLiteral("“%1”是空的。").arg(Named(path));
        return std::nullopt;
    }
    return bytes;
}

// libzip, opened when the first packed score is: linked, it and the
// compression and crypto libraries it brings would load with every start.
struct ZipApi {
    // The types come from zip.h, so each pointer has its function's exact signature. The Windows
    // branch of Zip() fills the fields by position: a field added or moved here must be added or
    // moved there, and looked up by name in the other branch.
    decltype(&zip_discard) discard = nullptr;
    decltype(&zip_fclose) fclose = nullptr;
    decltype(&zip_fopen_index) fopen_index = nullptr;
    decltype(&zip_fread) fread = nullptr;
    decltype(&zip_error_init) error_init = nullptr;
    decltype(&zip_error_fini) error_fini = nullptr;
    decltype(&zip_source_buffer_create) source_buffer_create = nullptr;
    decltype(&zip_open_from_source) open_from_source = nullptr;
    decltype(&zip_source_free) source_free = nullptr;
    decltype(&zip_get_num_entries) get_num_entries = nullptr;
    decltype(&zip_stat_init) stat_init = nullptr;
    decltype(&zip_stat_index) stat_index = nullptr;
    decltype(&zip_name_locate) name_locate = nullptr;
    decltype(&zip_get_error) get_error = nullptr;
    decltype(&zip_file_get_error) file_get_error = nullptr;
    decltype(&zip_error_code_zip) error_code_zip = nullptr;
    bool loaded = false;
};

// The table is filled on the first call and shared afterwards; a library that could not be opened
// is not tried again in this run.
const ZipApi &Zip()
{
    static const ZipApi api = [] {
        ZipApi a;
#ifdef Q_OS_WIN
        a = {zip_discard,
             zip_fclose,
             zip_fopen_index,
             zip_fread,
             zip_error_init,
             zip_error_fini,
             zip_source_buffer_create,
             zip_open_from_source,
             zip_source_free,
             zip_get_num_entries,
             zip_stat_init,
             zip_stat_index,
             zip_name_locate,
             zip_get_error,
             zip_file_get_error,
             zip_error_code_zip,
             true};
#else
        static const OpenedLibrary library("libzip.so.4");
        // The chain stops at the first function not found and leaves `loaded` false, so a table
        // with gaps is never marked as usable.
        a.loaded = library.take("zip_discard", a.discard) && library.take("zip_fclose", a.fclose) &&
                   library.take("zip_fopen_index", a.fopen_index) && library.take("zip_fread", a.fread) &&
                   library.take("zip_error_init", a.error_init) && library.take("zip_error_fini", a.error_fini) &&
                   library.take("zip_source_buffer_create", a.source_buffer_create) &&
                   library.take("zip_open_from_source", a.open_from_source) &&
                   library.take("zip_source_free", a.source_free) &&
                   library.take("zip_get_num_entries", a.get_num_entries) &&
                   library.take("zip_stat_init", a.stat_init) && library.take("zip_stat_index", a.stat_index) &&
                   library.take("zip_name_locate", a.name_locate) && library.take("zip_get_error", a.get_error) &&
                   library.take("zip_file_get_error", a.file_get_error) &&
                   library.take("zip_error_code_zip", a.error_code_zip);
#endif
        return a; // the library stays open for the rest of the run
    }();
    return api;
}

// Discards instead of closing with a save: the archive is only read, so there is nothing to write
// back.
struct ZipCloser {
    void operator()(zip_t *z) const { Zip().discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *f) const { Zip().fclose(f); }
};

// Why an entry's bytes could not be had.
enum class EntryFault { Missing, Encrypted, UnknownPacking, WrongChecksum, Damaged };

// `fault` means something only when `bytes` is empty. A default EntryRead therefore says "no such
// entry".
struct EntryRead {
    std::optional<QByteArray> bytes;
    EntryFault fault = EntryFault::Missing; // when there are none
};

// What libzip's error code says of an entry it will not give.
EntryFault FaultOf(int code)
{
    static const std::pair<int, EntryFault> faults[] = {
        {ZIP_ER_NOPASSWD, EntryFault::Encrypted},    {ZIP_ER_WRONGPASSWD, EntryFault::Encrypted},
        {ZIP_ER_ENCRNOTSUPP, EntryFault::Encrypted}, {ZIP_ER_COMPNOTSUPP, EntryFault::UnknownPacking},
        {ZIP_ER_CRC, EntryFault::WrongChecksum},
    };
    for (const auto &[c, fault] : faults)
        if (c == code)
            return fault;
    // Codes not in the table count as damage, so a caller always has a sentence to show.
    return EntryFault::Damaged;
}

// The sentence for entry `entry` of packed file `name` that could not be
// read for `fault` (not Missing: who asked for it says what is missing).
QString EntrySentence(EntryFault fault, const QString &name, const QString &entry)
{
    static const std::pair<EntryFault, const char16_t *> sentences[] = {
        {EntryFault::Encrypted, u"压缩乐谱“%1”里的“%2”加了密码，QuorVane 解不开，没有打开。"},
        {EntryFault::UnknownPacking,
         u"压缩乐谱“%1”里的“%2”用了 QuorVane 解不开的压缩方式，没有打开。请在记谱软件里重新导出。"},
        {EntryFault::WrongChecksum, u"压缩乐谱“%1”里的“%2”已损坏：解开的内容与它记下的校验值不符，没有打开。"},
        {EntryFault::Damaged, u"压缩乐谱“%1”里的“%2”已损坏，无法解开。"},
    };
    // Both values go in with one arg call: with two in a row, a file name holding "%2" would
    // itself be filled in.
    for (const auto &[f, sentence] : sentences)
        if (f == fault)
            return QString::fromUtf16(sentence).arg(name, Quoted(entry));
    // Reached for Missing, which has no row; callers must handle that fault first or they would
    // show an empty sentence.
    return QString();
}

// Entry `index`'s bytes, read to the entry's end: only there does libzip
// compare what it unpacked with the entry's checksum. An entry giving more
// than its stated `size` is damaged.
EntryRead ReadEntry(zip_t *zip, zip_uint64_t index, zip_uint64_t size)
{
    std::unique_ptr<zip_file_t, ZipFileCloser> file(Zip().fopen_index(zip, index, 0));
    if (!file)
        return {std::nullopt, FaultOf(Zip().error_code_zip(Zip().get_error(zip)))};
    QByteArray bytes;
    bytes.resize(qsizetype(size) + 1); // room for the byte too many that tells a wrong size
    zip_uint64_t got = 0;
    for (;;) {
        // With a stated size of 10 the buffer holds 11: after 10 bytes one more is still asked
        // for, and 0 means the end while 1 makes `got` 11 and the entry damaged.
        const zip_int64_t n = Zip().fread(file.get(), bytes.data() + got, size + 1 - got);
        if (n < 0)
            return {std::nullopt, FaultOf(Zip().error_code_zip(Zip().file_get_error(file.get())))};
        if (n == 0)
            break;
        got += zip_uint64_t(n);
        if (got > size)
            return {std::nullopt, EntryFault::Damaged};
    }
    bytes.truncate(qsizetype(got));
    // Missing only fills the field here; it is not read when there are bytes.
    return {std::move(bytes), EntryFault::Missing};
}

// Backslashes count as separators too, so "a\..\b" climbs out. Only a whole step of ".." does:
// "a..b/c" passes.
bool ClimbsOut(const QString &entry)
{
    const QStringList parts = QString(entry).replace(u'\\', u'/').split(u'/');
    return parts.contains(QStringLiteral(".."));
}

ScoreLoad ReadPacked(const QByteArray &bytes, const QString &name)
{
    const QString broken = QStringLiteral("压缩乐谱“%1”已损坏，无法解开。").arg(name);
    if (!Zip().loaded)
        return Refused(QStringLiteral("这台电脑缺少解开压缩乐谱所需的 libzip，无法打开“%1”。").arg(name));
    zip_error_t error;
    Zip().error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads from `bytes` in place, which must
    // therefore outlive `zip`.
    zip_source_t *source = Zip().source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        Zip().error_fini(&error);
        return Refused(broken);
    }
    // ZIP_CHECKCONS has libzip compare the archive's headers with each other and refuse one that
    // contradicts itself.
    std::unique_ptr<zip_t, ZipCloser> zip(Zip().open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    Zip().error_fini(&error);
    if (!zip) {
        // Opening takes over the source only when it succeeds; after a failure it is still ours to
        // free.
        Zip().source_free(source);
        return Refused(broken);
    }
    const zip_int64_t entries = Zip().get_num_entries(zip.get(), 0);
    if (entries < 0)
        return Refused(broken);
    // Every entry looked at before any is unpacked.
    zip_uint64_t unpacked = 0;
    zip_uint64_t packed = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t st;
        Zip().stat_init(&st);
        // libzip marks in `valid` which fields it filled in. Without a name or both sizes the
        // checks below would work on nothing, so such an entry is refused.
        if (Zip().stat_index(zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
            return Refused(broken);
        if (ClimbsOut(QString::fromUtf8(st.name)))
            return Refused(QStringLiteral("压缩乐谱“%1”里有指向包外的路径（..），为安全起见不打开。").arg(name));
        unpacked += st.size;
        packed += st.comp_size;
        if (unpacked > zip_uint64_t(kLargestUnpacked))
            return Refused(QStringLiteral("压缩乐谱“%1”解开后超过 100 MB，没有打开。").arg(name));
    }
    // Compares the totals of the whole archive, not single entries. Taking at least 1 for `packed`
    // lets an archive with no data pass this test, to be refused below for its missing container.
    if (unpacked > zip_uint64_t(kMostPackRatio) * std::max<zip_uint64_t>(packed, 1))
        return Refused(QStringLiteral("压缩乐谱“%1”解开后是压缩时的 %2 倍以上，不像是一份乐谱，没有打开。")
                           .arg(name)
                           .arg(kMostPackRatio));

    // Finds an entry by its exact path, upper and lower case included. An entry not found, or one
    // whose details cannot be had, comes back as Missing.
    auto entry = [&](const QString &path) -> EntryRead {
        const zip_int64_t index = Zip().name_locate(zip.get(), path.toUtf8().constData(), 0);
        if (index < 0)
            return {};
        zip_stat_t st;
        Zip().stat_init(&st);
        if (Zip().stat_index(zip.get(), zip_uint64_t(index), 0, &st) != 0)
            return {};
        return ReadEntry(zip.get(), zip_uint64_t(index), st.size);
    };
    const QString containerPath = QStringLiteral("META-INF/container.xml");
    const EntryRead container = entry(containerPath);
    // Missing is answered apart from the other faults because EntrySentence has no words for it.
    if (!container.bytes && container.fault == EntryFault::Missing)
        return Refused(QStringLiteral("压缩乐谱“%1”缺少目录文件 META-INF/container.xml，无法打开。").arg(name));
    if (!container.bytes)
        return Refused(EntrySentence(container.fault, name, containerPath));
    QString root;
    QXmlStreamReader r(*container.bytes);
    // Stops at the first usable rootfile. A parse error also ends the loop, since atEnd is then
    // true, and leaves `root` empty for the refusal below.
    while (!r.atEnd() && root.isEmpty()) {
        const auto token = r.readNext();
        // Declared entities end the search before any is used; the container is then refused as
        // naming no score.
        if (token == QXmlStreamReader::DTD && !r.entityDeclarations().isEmpty())
            break;
        if (token == QXmlStreamReader::StartElement && r.name() == u"rootfile") {
            const auto type = r.attributes().value(QStringLiteral("media-type"));
            // A rootfile without a media type is taken as the score, while one marked
            // "application/pdf" is passed over.
            if (type.isEmpty() || type.contains(u"musicxml"))
                root = r.attributes().value(QStringLiteral("full-path")).toString();
        }
    }
    if (root.isEmpty())
        return Refused(QStringLiteral("压缩乐谱“%1”没有写明其中的乐谱文件，无法打开。").arg(name));
    // `root` is only looked up among the archive's own entry names and never opened as a path on
    // disk.
    const EntryRead xml = entry(root);
    if (!xml.bytes && xml.fault == EntryFault::Missing)
        return Refused(QStringLiteral("压缩乐谱“%1”里找不到它写明的乐谱文件“%2”。").arg(name, Quoted(root)));
    if (!xml.bytes)
        return Refused(EntrySentence(xml.fault, name, root));
    if (xml.bytes->trimmed().isEmpty())
        return Refused(QStringLiteral("压缩乐谱“%1”里的乐谱文件是空的。").arg(name));
    // Only the last suffix is dropped for the fallback title: "Sonata.op.27.mxl" gives
    // "Sonata.op.27".
    return ReadMusicXml(*xml.bytes, QFileInfo(name).completeBaseName());
}

} // namespace

ScoreLoad ReadScoreBytes(const QByteArray &bytes, const QString &name)
{
    // The content decides, not the suffix. The first mark opens an ordinary zip archive, the
    // second one without entries, which is thus refused as a packed score and not as bad XML.
    if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06"))
        return ReadPacked(bytes, name);
    return ReadMusicXml(bytes, QFileInfo(name).completeBaseName());
}

ScoreLoad LoadScoreFile(const QString &path)
{
    QString error;
    const std::optional<QByteArray> bytes = ReadPlainFile(path, error);
    if (!bytes)
        return Refused(error);
    // Passes on the bare file name, which serves both the sentences and the fallback title.
    return ReadScoreBytes(*bytes, Named(path));
}
