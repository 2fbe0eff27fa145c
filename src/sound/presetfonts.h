// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SoundFonts made of a few presets of a larger one.
//
// FluidSynth keeps every zone of every preset and instrument in memory from
// the moment a SoundFont loads, samples aside: for the General MIDI font that
// is about 12 MiB, most of it for programs a session never plays. PresetIndex
// reads the file's preset data once (a few hundred KiB) and makes, for the
// presets a channel needs, the preset data of a SoundFont holding only them.
// PresetFontLoader lets FluidSynth open such a font as a file: its first
// bytes, the sample data included, are those of the original file, read from
// it as FluidSynth asks; only the preset data at its end is new. The samples
// keep their places, and a preset sounds exactly as it does in the full font.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QIODevice;
struct _fluid_hashtable_t;
struct _fluid_sfloader_t;

class PresetIndex
{
  public:
    struct Preset {
        QString name;
        int bank = 0;
        int program = 0;
    };

    // The presets of a SoundFont 2 file laid out as its format has it (an
    // INFO, an sdta and a pdta list, the last one ending the file), with
    // every index within its table. Otherwise none: such a file is loaded
    // whole, as it is, and FluidSynth judges it.
    static std::optional<PresetIndex> read(QIODevice &file);
    static std::optional<PresetIndex> read(const QString &path);

    const std::vector<Preset> &presets() const { return presets_; }
    // The preset FluidSynth would play for `bank` and `program`: that one if
    // the font has it, else the same program in the melodic bank (0) or,
    // for a drum bank (128), the standard kit, else the first program of that
    // bank. None when even that is missing.
    std::optional<int> find(int bank, int program) const;

    // The bytes that end a font holding only `presets` (indices into
    // presets()), from the original's first byte up to where its own preset
    // data began: a pdta list with those presets, the instruments they use
    // and every sample header. With `keys`, only the zones that play one of
    // them: a drum kit for two of its notes loads their samples alone.
    QByteArray presetData(const std::vector<int> &presets, const std::vector<int> &keys = {}) const;
    // Where the original's preset data begins; the bytes before it are shared.
    std::int64_t sharedBytes() const { return pdtaAt_; }

  private:
    struct Tables;
    bool zonePlays(int bagTable, int bag, const std::vector<int> &keys) const;
    std::shared_ptr<const Tables> tables_;
    std::vector<Preset> presets_;
    std::int64_t pdtaAt_ = 0;
};

// A font to be opened by FluidSynth: `shared` bytes of `path`, then `tail`.
struct PresetFont {
    QString path;
    std::int64_t shared = 0;
    QByteArray tail;
};

namespace PresetFontLoader
{
// A SoundFont loader for FluidSynth that opens remembered fonts and nothing
// else; the synthesizer's own loader still opens files by their paths.
_fluid_sfloader_t *make(_fluid_hashtable_t *settings);

// The name under which FluidSynth opens `font`, through a loader made by
// make(). It stays valid until forget() is given it.
std::string remember(PresetFont font);
void forget(const std::string &name);

// Bytes of a remembered font, as a file read from `at` would give them; less
// at its end. For tests: FluidSynth reads through the same function.
std::int64_t read(const std::string &name, std::int64_t at, char *into, std::int64_t count);
} // namespace PresetFontLoader
