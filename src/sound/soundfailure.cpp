// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/soundfailure.h"

#include <array>

namespace
{

// Turns a sound error number into a Chinese sentence by searching a fixed table; on Windows the
// number is ignored and the result is always empty.
struct Explanation {
    int code;
    const char *text;
};

// FluidSynthPort::Error, in the order of its values.
constexpr std::array kExplanations{
    Explanation{1, "找不到 General MIDI 音色库（SoundFont）：请安装 fluid-soundfont-gm。"},
    Explanation{2, "音色库（SoundFont）文件读不出来，可能已经损坏。"},
    Explanation{3, "没有可以发声的地方：既没有运行中的 PulseAudio 或 PipeWire 声音服务，"
                   "也没有可用的 ALSA 声卡。"},
    Explanation{4, "无法启动合成器。"},
};

} // namespace

QString SoundFailureExplanation(int code)
{
#ifdef Q_OS_WIN
    Q_UNUSED(code);
    return {};
#else
    // Codes match by value, not position, so 0 or 5 finds no entry and falls through.
    for (const Explanation &e : kExplanations)
        if (e.code == code)
            return QString::fromUtf8(e.text);
    return {};
#endif
}
