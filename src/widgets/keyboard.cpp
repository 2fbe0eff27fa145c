// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/keyboard.h"

#include "widgets/fonts.h"

namespace
{

// Key panels are numbered 1..66 in the window; these numbers belong to no key.
bool numberUnused(int n)
{
    // 66 numbers less these 5 leave 61, one for each of the 36 white and 25 black keys.
    return n == 11 || n == 23 || n == 36 || n == 49 || n == 62;
}

// The colour black keys are painted with.
const QColor kBlackKeyColour(0, 0, 0);

// Walks the white keys from left to right and adds each black key straight after the white key
// below it in pitch, so the list and the panel numbers both run in pitch order.
std::vector<KeyDesign> makeDesign()
{
    std::vector<KeyDesign> keys;
    int number = 0;
    auto nextName = [&number] {
        // Steps before testing, so the first name is Panel1, and after Panel10 the count passes 11
        // and gives Panel12. Each call uses up a number, so it must be made once per key, in
        // order.
        do
            ++number;
        while (numberUnused(number));
        return QStringLiteral("Panel%1").arg(number);
    };
    for (int k = 0; k < kWhiteKeyCount; ++k) {
        const int midi = WhiteKeyMidi(k);
        const QString name = KeyNameOfMidi(midi);
        keys.push_back({.objectName = nextName(),
                        .designCaption = name.toLower(),
                        .hint = QString(),
                        .geometry = QRect(25 * k, 0, kWhiteKeyWidth, 153),
                        .midi = midi,
                        .white = true});
        // The last white key, k = 35, is a C and would otherwise get a black key beyond the
        // keyboard's right end. For k = 0 the black key covers x 18 to 30, across the boundary at
        // 25 between two white keys.
        if (HasBlackKeyAbove(k % 7) && k != kWhiteKeyCount - 1)
            keys.push_back({.objectName = nextName(),
                            .designCaption = QString(),
                            .hint = KeyNameOfMidi(midi + 1),
                            .geometry = QRect(18 + 25 * k, 0, kBlackKeyWidth, 107),
                            .midi = midi + 1,
                            .white = false});
    }
    return keys;
}

} // namespace

const std::vector<KeyDesign> &KeyboardDesign()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<KeyDesign> keys = makeDesign();
    return keys;
}

KeyPanel::KeyPanel(const KeyDesign &design, QWidget *parent)
    : BevelPanel(parent), midi_(design.midi), white_(design.white)
{
    setObjectName(design.objectName);
    setCursor(Qt::PointingHandCursor);
    setCaption(design.designCaption);
    setHint(design.hint);
    // What a screen reader says of it: "C4", "C♯4".
    QString spoken = KeyNameOfMidi(midi_);
    // "#C4" is taken apart as "C" and "4" and becomes "C♯4"; white key names pass unchanged.
    if (spoken.startsWith(QLatin1Char('#')))
        spoken = spoken.mid(1, 1) + QStringLiteral("♯") + spoken.mid(2);
    setAccessibleName(spoken);
    if (white_) {
        setColor(kKeyWhite);
        // White on white: the caption is set but cannot be seen until another font colour is
        // given.
        setFontColor(kKeyWhite);
        setBevel(BevelPanel::Bevel::Raised);
    } else {
        setColor(kBlackKeyColour);
        setBevel(BevelPanel::Bevel::None);
    }
}

KeyPanel *KeyPlaying(const QList<KeyPanel *> &keys, int midi)
{
    for (KeyPanel *k : keys)
        if (k->midi() == midi)
            return k;
    return nullptr;
}

bool IsWhiteKey(const BevelPanel *key)
{
    // The cast also yields null for a null pointer, which then counts as not white.
    const auto *k = qobject_cast<const KeyPanel *>(key);
    return k && k->isWhite();
}

QList<KeyPanel *> CreateKeyboard(QWidget *parent, QPoint origin)
{
    QList<KeyPanel *> keys;
    QList<KeyPanel *> blacks;
    const QFont font = TahomaFont(11);
    for (const KeyDesign &design : KeyboardDesign()) {
        auto *key = new KeyPanel(design, parent);
        key->setGeometry(design.geometry.translated(origin));
        key->setFont(font);
        if (!design.white)
            blacks << key;
        keys << key;
    }
    // A later sibling is stacked above an earlier one, so each black key would be partly covered
    // by the white key created after it. Raising them has to wait until all the keys exist.
    for (KeyPanel *black : blacks)
        black->raise();
    return keys;
}

void ShowKeyPressed(BevelPanel *key, bool namesShown)
{
    key->setBevel(BevelPanel::Bevel::Lowered);
    if (IsWhiteKey(key))
        key->setColor(kKeyPressed);
    // With names shown the font colour is left as the caller set it.
    if (!namesShown)
        key->setFontColor(kKeyPressed);
}

void ShowKeyReleased(BevelPanel *key, bool namesShown)
{
    if (IsWhiteKey(key)) {
        key->setBevel(BevelPanel::Bevel::Raised);
        key->setColor(kKeyWhite);
    } else {
        // Black keys have no bevel at rest, and their colour is the same pressed or released, so
        // only the bevel is undone.
        key->setBevel(BevelPanel::Bevel::None);
    }
    if (!namesShown)
        key->setFontColor(kKeyWhite);
}
