// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/presetfonts.h"

#include <QFile>
#include <QIODevice>

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace
{

// Cuts a smaller SoundFont out of a larger one and serves it to FluidSynth as if it were a file.
// PresetIndex::read checks the RIFF layout and keeps the nine preset tables; find picks a preset,
// and presetData writes a renumbered pdta list for the chosen ones. A PresetFont joins the first
// bytes of an original file to a tail held in memory. PresetFontLoader::remember registers it
// under a generated name, which the loader's callbacks then open and read as one stream. The
// registry is shared behind a mutex, and a name must be remembered before it can be opened.
std::uint32_t U32(const char *p)
{
    // Read as unsigned: a plain char of 0x80 or more may be negative and would spread its sign
    // over the higher bits.
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

std::uint16_t U16(const char *p)
{
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return std::uint16_t(b[0] | b[1] << 8);
}

void PutU32(QByteArray &out, std::uint32_t v)
{
    const char b[4] = {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
    out.append(b, 4);
}

void PutU16(QByteArray &out, unsigned v)
{
    const char b[2] = {char(v & 0xff), char(v >> 8 & 0xff)};
    out.append(b, 2);
}

// The record sizes of the preset data's nine tables, in the order the format
// puts them.
struct TableShape {
    const char *id;
    int size;
};
constexpr std::array<TableShape, 9> kShapes{{{"phdr", 38},
                                             {"pbag", 4},
                                             {"pmod", 10},
                                             {"pgen", 4},
                                             {"inst", 22},
                                             {"ibag", 4},
                                             {"imod", 10},
                                             {"igen", 4},
                                             {"shdr", 46}}};
// Indexes into kShapes and into the table arrays, so the order here must stay that of kShapes.
enum Table { Phdr, Pbag, Pmod, Pgen, Inst, Ibag, Imod, Igen, Shdr };

// A generator record is a 16-bit number followed by a 16-bit amount. For the instrument and sample
// generators the amount is an index into inst or shdr; for the key range it is two bytes, lowest
// key first.
constexpr std::uint16_t kInstrumentGenerator = 41;
constexpr std::uint16_t kSampleGenerator = 53;
constexpr std::uint16_t kKeyRangeGenerator = 43;

} // namespace

// The raw bytes of the tables, with records decoded in place. The accessors check no bounds: they
// rely on consistent() having passed and on the caller staying within count().
struct PresetIndex::Tables {
    std::array<QByteArray, 9> table;

    int count(Table t) const { return int(table[t].size() / kShapes[t].size); }
    const char *record(Table t, int i) const { return table[t].constData() + std::ptrdiff_t(i) * kShapes[t].size; }

    // phdr and inst records: where their zones begin.
    int firstBag(Table t, int i) const { return U16(record(t, i) + (t == Phdr ? 24 : 20)); }
    // pbag and ibag records: where their generators and modulators begin.
    int firstGen(Table t, int i) const { return U16(record(t, i)); }
    int firstMod(Table t, int i) const { return U16(record(t, i) + 2); }

    // Each header's zones, and each zone's generators and modulators, run up
    // to where the next one's begin, the table's last (terminal) record
    // included; every count ascends and stays within its table.
    bool consistent() const
    {
        for (int t = 0; t < 9; ++t)
            if (count(Table(t)) < 1)
                return false;
        // One real preset and one real instrument at least, each table's last record being the
        // terminal one.
        if (count(Phdr) < 2 || count(Inst) < 2)
            return false;
        // Starts may repeat, which makes an empty zone or header, but may not fall back or pass
        // the limit, the index of the terminal record. With six pbag records the limit is 5:
        // starts 0, 2, 5 pass, 0, 3, 2 fail. The loops over a record and its successor depend on
        // this.
        const auto ascending = [&](Table headers, auto first, int limit) {
            int last = 0;
            for (int i = 0; i < count(headers); ++i) {
                const int at = first(i);
                if (at < last || at > limit)
                    return false;
                last = at;
            }
            return true;
        };
        if (!ascending(
                Phdr, [&](int i) { return firstBag(Phdr, i); }, count(Pbag) - 1) ||
            !ascending(
                Inst, [&](int i) { return firstBag(Inst, i); }, count(Ibag) - 1) ||
            !ascending(
                Pbag, [&](int i) { return firstGen(Pbag, i); }, count(Pgen) - 1) ||
            !ascending(
                Pbag, [&](int i) { return firstMod(Pbag, i); }, count(Pmod) - 1) ||
            !ascending(
                Ibag, [&](int i) { return firstGen(Ibag, i); }, count(Igen) - 1) ||
            !ascending(
                Ibag, [&](int i) { return firstMod(Ibag, i); }, count(Imod) - 1))
            return false;
        // The terminal generator is left out, and an instrument number must lie below the terminal
        // inst record: with three inst records, 0 and 1 are valid and 2 is not.
        for (int g = 0; g + 1 < count(Pgen); ++g)
            if (U16(record(Pgen, g)) == kInstrumentGenerator && U16(record(Pgen, g) + 2) >= count(Inst) - 1)
                return false;
        for (int g = 0; g + 1 < count(Igen); ++g)
            if (U16(record(Igen, g)) == kSampleGenerator && U16(record(Igen, g) + 2) >= count(Shdr) - 1)
                return false;
        return true;
    }
};

std::optional<PresetIndex> PresetIndex::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return read(file);
}

std::optional<PresetIndex> PresetIndex::read(QIODevice &file)
{
    const std::int64_t size = file.size();
    QByteArray head = file.read(12);
    if (head.size() != 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "sfbk")
        return std::nullopt;
    // The three lists, in their order, the preset data ending the file.
    const std::int64_t riffEnd = std::min<std::int64_t>(size, 8 + std::int64_t(U32(head.constData() + 4)));
    std::int64_t at = 12;
    std::int64_t pdtaAt = -1, pdtaSize = 0;
    for (const char *list : {"INFO", "sdta", "pdta"}) {
        if (!file.seek(at))
            return std::nullopt;
        const QByteArray chunk = file.read(12);
        if (chunk.size() != 12 || !chunk.startsWith("LIST") || chunk.mid(8, 4) != list)
            return std::nullopt;
        // The size counts the four-byte list type but not the eight bytes of "LIST" and the size
        // itself.
        const std::int64_t chunkSize = U32(chunk.constData() + 4);
        if (chunkSize < 4 || at + 8 + chunkSize > riffEnd)
            return std::nullopt;
        if (std::strcmp(list, "pdta") == 0) {
            pdtaAt = at;
            pdtaSize = chunkSize;
        }
        // RIFF chunks start on even offsets: a chunk of 5 bytes at 12 ends at 25, and the next one
        // starts at 26.
        at += 8 + chunkSize + (chunkSize & 1);
    }
    // Nothing may follow the preset data, because a new tail takes the place of all that comes
    // after the samples. The size cap bounds what is read into memory below.
    if (at < riffEnd || pdtaSize > (std::int64_t(1) << 28))
        return std::nullopt;

    auto tables = std::make_shared<Tables>();
    if (!file.seek(pdtaAt + 12))
        return std::nullopt;
    // The 12 bytes skipped include the list type, which the chunk size counts, hence 4 bytes less.
    // A short read is refused.
    const QByteArray pdta = file.read(pdtaSize - 4);
    if (pdta.size() != pdtaSize - 4)
        return std::nullopt;
    std::int64_t p = 0;
    for (std::size_t t = 0; t < kShapes.size(); ++t) {
        if (p + 8 > pdta.size() || pdta.mid(p, 4) != kShapes[t].id)
            return std::nullopt;
        const std::int64_t n = U32(pdta.constData() + p + 4);
        // Whole records only, inside the list, and no more than 65535 of them, since the tables
        // refer to each other by 16-bit indexes. For phdr, 76 bytes are two records and 80 are
        // refused.
        if (n % kShapes[t].size != 0 || p + 8 + n > pdta.size() || n / kShapes[t].size > 0xffff)
            return std::nullopt;
        tables->table[t] = pdta.mid(p + 8, n);
        p += 8 + n;
    }
    // Must come before any use of the indexes in the tables, as zonePlays and presetData follow
    // them unchecked.
    if (!tables->consistent())
        return std::nullopt;

    PresetIndex index;
    // Stops before the terminal record, which is no preset. Positions in presets_ therefore equal
    // phdr record numbers, and find's result can go straight to presetData.
    for (int i = 0; i + 1 < tables->count(Phdr); ++i) {
        const char *r = tables->record(Phdr, i);
        // A name filling all 20 bytes has no terminating zero, so its length is bounded here. The
        // program lies at byte 20 and the bank at byte 22.
        index.presets_.push_back({QString::fromLatin1(r, int(qstrnlen(r, 20))), U16(r + 22), U16(r + 20)});
    }
    index.tables_ = std::move(tables);
    index.pdtaAt_ = pdtaAt;
    return index;
}

std::optional<int> PresetIndex::find(int bank, int program) const
{
    const auto at = [&](int b, int p) -> std::optional<int> {
        for (std::size_t i = 0; i < presets_.size(); ++i)
            if (presets_[i].bank == b && presets_[i].program == p)
                return int(i);
        return std::nullopt;
    };
    // Percussion stays in bank 128; other banks fall back to bank 0. Bank 8, program 40 tries
    // 8/40, then 0/40, then 0/0; bank 128, program 40 ends at 128/0. None results if that is
    // absent too.
    const int fallbackBank = bank == 128 ? 128 : 0;
    if (auto i = at(bank, program))
        return i;
    if (auto i = at(fallbackBank, program))
        return i;
    return at(fallbackBank, 0);
}

// Whether a zone plays any of `keys`: a zone without a key range plays
// them all, as does every zone when no keys are named; a global zone (one
// without the instrument or sample it would name) always stays.
bool PresetIndex::zonePlays(int bagTable, int bag, const std::vector<int> &keys) const
{
    const Tables &t = *tables_;
    const Table bags = Table(bagTable);
    const Table gens = bags == Pbag ? Pgen : Igen;
    const std::uint16_t names = bags == Pbag ? kInstrumentGenerator : kSampleGenerator;
    int lowest = 0, highest = 127;
    bool global = true;
    for (int g = t.firstGen(bags, bag); g < t.firstGen(bags, bag + 1); ++g) {
        const char *gen = t.record(gens, g);
        if (U16(gen) == kKeyRangeGenerator) {
            lowest = static_cast<unsigned char>(gen[2]);
            highest = static_cast<unsigned char>(gen[3]);
        }
        if (U16(gen) == names)
            global = false;
    }
    return keys.empty() || global ||
           std::any_of(keys.begin(), keys.end(), [&](int k) { return k >= lowest && k <= highest; });
}

QByteArray PresetIndex::presetData(const std::vector<int> &presets, const std::vector<int> &keys) const
{
    const Tables &t = *tables_;
    std::array<QByteArray, 9> out;
    // The sample headers are kept whole, so sample numbers in the copied instrument generators
    // stay valid without renumbering.
    out[Shdr] = t.table[Shdr];
    std::map<int, int> instruments; // original index -> new
    std::vector<int> instrumentOrder;

    // The presets, their zones, generators and modulators, renumbered.
    for (int p : presets) {
        // Numbers out of range, and the terminal record, are passed over.
        if (p < 0 || p + 1 >= t.count(Phdr))
            continue;
        const char *r = t.record(Phdr, p);
        out[Phdr].append(r, 24);
        // The zones of this preset are not yet written, so the present length gives the index of
        // the first: 12 bytes of pbag mean index 3. The same holds for the generator and modulator
        // starts below; each must be written before its records are appended.
        PutU16(out[Phdr], unsigned(out[Pbag].size() / 4));
        out[Phdr].append(r + 26, 12);
        // A preset's zones end where the next header's begin; for the last preset the terminal
        // record supplies that end.
        for (int bag = t.firstBag(Phdr, p); bag < t.firstBag(Phdr, p + 1); ++bag) {
            if (!zonePlays(Pbag, bag, keys))
                continue;
            PutU16(out[Pbag], unsigned(out[Pgen].size() / 4));
            PutU16(out[Pbag], unsigned(out[Pmod].size() / 10));
            const int mods = t.firstMod(Pbag, bag), modsEnd = t.firstMod(Pbag, bag + 1);
            out[Pmod].append(t.record(Pmod, mods), std::ptrdiff_t(modsEnd - mods) * 10);
            for (int g = t.firstGen(Pbag, bag); g < t.firstGen(Pbag, bag + 1); ++g) {
                const char *gen = t.record(Pgen, g);
                if (U16(gen) != kInstrumentGenerator) {
                    out[Pgen].append(gen, 4);
                    continue;
                }
                const int original = U16(gen + 2);
                // emplace leaves an existing entry alone, so an instrument used twice is written
                // once. Originals 7, 3, 7 become 0, 1, 0.
                auto [it, added] = instruments.emplace(original, int(instrumentOrder.size()));
                if (added)
                    instrumentOrder.push_back(original);
                PutU16(out[Pgen], kInstrumentGenerator);
                PutU16(out[Pgen], unsigned(it->second));
            }
        }
    }
    // The instruments those presets use, in the order first used.
    for (int i : instrumentOrder) {
        // The 20-byte name is copied; the zone start after it is new, because zones may have been
        // left out.
        out[Inst].append(t.record(Inst, i), 20);
        PutU16(out[Inst], unsigned(out[Ibag].size() / 4));
        for (int bag = t.firstBag(Inst, i); bag < t.firstBag(Inst, i + 1); ++bag) {
            if (!zonePlays(Ibag, bag, keys))
                continue;
            PutU16(out[Ibag], unsigned(out[Igen].size() / 4));
            PutU16(out[Ibag], unsigned(out[Imod].size() / 10));
            const int mods = t.firstMod(Ibag, bag), modsEnd = t.firstMod(Ibag, bag + 1);
            out[Imod].append(t.record(Imod, mods), std::ptrdiff_t(modsEnd - mods) * 10);
            const int gens = t.firstGen(Ibag, bag), gensEnd = t.firstGen(Ibag, bag + 1);
            // Copied unchanged, as these generators hold no instrument numbers to renumber.
            out[Igen].append(t.record(Igen, gens), std::ptrdiff_t(gensEnd - gens) * 4);
        }
    }
    // The terminal records: each table's last points past the others' ends.
    out[Phdr].append("EOP", 3);
    out[Phdr].append(QByteArray(17, '\0'));
    out[Phdr].append(QByteArray(4, '\0'));
    PutU16(out[Phdr], unsigned(out[Pbag].size() / 4));
    out[Phdr].append(QByteArray(12, '\0'));
    PutU16(out[Pbag], unsigned(out[Pgen].size() / 4));
    PutU16(out[Pbag], unsigned(out[Pmod].size() / 10));
    out[Pmod].append(QByteArray(10, '\0'));
    out[Pgen].append(QByteArray(4, '\0'));
    out[Inst].append("EOI", 3);
    out[Inst].append(QByteArray(17, '\0'));
    PutU16(out[Inst], unsigned(out[Ibag].size() / 4));
    PutU16(out[Ibag], unsigned(out[Igen].size() / 4));
    PutU16(out[Ibag], unsigned(out[Imod].size() / 10));
    out[Imod].append(QByteArray(10, '\0'));
    out[Igen].append(QByteArray(4, '\0'));

    QByteArray body("pdta");
    for (std::size_t i = 0; i < kShapes.size(); ++i) {
        body.append(kShapes[i].id, 4);
        PutU32(body, std::uint32_t(out[i].size()));
        body.append(out[i]); // every record size is even: no pad bytes
    }
    QByteArray list("LIST");
    // The size covers the list type and the nine tables with their headers, but not "LIST" or the
    // size field.
    PutU32(list, std::uint32_t(body.size()));
    return list + body;
}

// ---------------------------------------------------------------------------
// The loader.

namespace
{

// Marks the names that remember() makes, so that OpenCallback can tell them from file paths.
constexpr char kNamePrefix[] = "quorvane-presets:";

// The mutex guards both the map and the counter, which the functions here touch only while holding
// it.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const PresetFont>> fonts;
    unsigned long long next = 0;
};

Registry &Fonts()
{
    static Registry registry;
    return registry;
}

// The shared pointer is copied under the lock, so the font stays alive for its user even if
// forget() drops the name meanwhile.
std::shared_ptr<const PresetFont> Lookup(const std::string &name)
{
    Registry &r = Fonts();
    std::lock_guard lock(r.mutex);
    const auto it = r.fonts.find(name);
    return it == r.fonts.end() ? nullptr : it->second;
}

// One opening of a font, seen as a single file: `shared` bytes of the original, then the tail.
// Each has its own FILE and position, so several can read the same font independently.
struct Handle {
    std::shared_ptr<const PresetFont> font;
    std::FILE *file = nullptr;
    std::int64_t position = 0;

    std::int64_t size() const { return font->shared + font->tail.size(); }

    // The RIFF header's size field tells the new length; the rest of the
    // shared part comes from the original file.
    std::int64_t read(std::int64_t at, char *into, std::int64_t count)
    {
        std::int64_t done = 0;
        if (at < font->shared && count > 0) {
            const std::int64_t n = std::min(count, font->shared - at);
            if (fseeko(file, off_t(at), SEEK_SET) != 0)
                return 0;
            const std::int64_t got = std::int64_t(std::fread(into, 1, std::size_t(n), file));
            // Bytes 4..7 of the file: the RIFF chunk's size.
            for (std::int64_t b = std::max<std::int64_t>(at, 4); b < std::min<std::int64_t>(at + got, 8); ++b)
                into[b - at] = char((std::uint64_t(size()) - 8) >> (8 * (b - 4)) & 0xff);
            done = got;
            // Stops before the tail, whose bytes would otherwise be taken for the ones the
            // original file failed to give.
            if (got < n)
                return done;
        }
        // A read may cross the seam: with 1000 shared bytes, 20 bytes at 990 take 10 from the
        // file, then 10 from the tail's start. A read wholly in the tail has `done` 0.
        const std::int64_t tailAt = at + done - font->shared;
        if (done < count && tailAt >= 0 && tailAt < font->tail.size()) {
            const std::int64_t n = std::min(count - done, std::int64_t(font->tail.size()) - tailAt);
            std::memcpy(into + done, font->tail.constData() + tailAt, std::size_t(n));
            done += n;
        }
        return done;
    }
};

// Null when the name is not registered or the original file cannot be opened. The caller owns the
// handle and ends it with CloseCallback.
Handle *Open(const std::string &name)
{
    auto font = Lookup(name);
    if (!font)
        return nullptr;
    std::FILE *file = std::fopen(QFile::encodeName(font->path).constData(), "rb");
    if (!file)
        return nullptr;
    return new Handle{std::move(font), file, 0};
}

void *OpenCallback(const char *filename)
{
    // sizeof counts the closing zero, which is taken off so that just the prefix is compared.
    if (std::strncmp(filename, kNamePrefix, sizeof kNamePrefix - 1) != 0)
        return nullptr;
    return Open(filename);
}

int ReadCallback(void *buffer, fluid_long_long_t count, void *handle)
{
    auto *h = static_cast<Handle *>(handle);
    if (count < 0)
        return FLUID_FAILED;
    const std::int64_t got = h->read(h->position, static_cast<char *>(buffer), count);
    // The position moves by what was really read, even when a short read is then reported as a
    // failure.
    h->position += got;
    return got == count ? FLUID_OK : FLUID_FAILED;
}

int SeekCallback(void *handle, fluid_long_long_t offset, int origin)
{
    auto *h = static_cast<Handle *>(handle);
    // An origin other than SEEK_SET or SEEK_CUR counts from the end, the length being that of the
    // joined file.
    const std::int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? h->position : h->size();
    const std::int64_t to = base + offset;
    // The end itself is a valid position; beyond it the handle stays where it was.
    if (to < 0 || to > h->size())
        return FLUID_FAILED;
    h->position = to;
    return FLUID_OK;
}

fluid_long_long_t TellCallback(void *handle)
{
    return static_cast<Handle *>(handle)->position;
}

int CloseCallback(void *handle)
{
    auto *h = static_cast<Handle *>(handle);
    std::fclose(h->file);
    delete h;
    return FLUID_OK;
}

} // namespace

fluid_sfloader_t *PresetFontLoader::make(fluid_settings_t *settings)
{
    fluid_sfloader_t *loader = new_fluid_defsfloader(settings);
    // The stock loader still parses the SoundFont; only its file access is replaced. It therefore
    // opens remembered names and refuses ordinary paths.
    if (loader)
        fluid_sfloader_set_callbacks(loader, OpenCallback, ReadCallback, SeekCallback, TellCallback, CloseCallback);
    return loader;
}

std::string PresetFontLoader::remember(PresetFont font)
{
    Registry &r = Fonts();
    std::lock_guard lock(r.mutex);
    // The counter rises under the lock and is never set back, so a forgotten name is not given out
    // again.
    std::string name = kNamePrefix + std::to_string(++r.next);
    r.fonts.emplace(name, std::make_shared<const PresetFont>(std::move(font)));
    return name;
}

void PresetFontLoader::forget(const std::string &name)
{
    Registry &r = Fonts();
    std::lock_guard lock(r.mutex);
    // Handles already open hold the font themselves and read on; later openings of the name fail.
    r.fonts.erase(name);
}

std::int64_t PresetFontLoader::read(const std::string &name, std::int64_t at, char *into, std::int64_t count)
{
    // Opens and closes the file anew for each call. The deleter does not run on a null handle, and
    // an unknown name gives 0 bytes.
    std::unique_ptr<Handle, int (*)(void *)> h(Open(name), CloseCallback);
    return h ? h->read(at, into, count) : 0;
}
