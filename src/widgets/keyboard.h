// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The five-octave keyboard: 36 white keys C2..C7 and the 25 black keys
// between them. Each key is a KeyPanel that knows the MIDI note it plays and
// whether it is white; its hint holds its key name ("E4", "#F4").

#include "notes/keys.h"
#include "widgets/bevelpanel.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

class QWidget;

constexpr int kWhiteKeyWidth = 25;
constexpr int kBlackKeyWidth = 13;

const QColor kKeyWhite(255, 255, 255);
const QColor kKeyPressed(230, 230, 230);
const QColor kKeyNameShown(100, 100, 100);

struct KeyDesign {
    QString objectName;    // "Panel1" .. "Panel66"
    QString designCaption; // white keys: "c2" .. "c7" (upper-cased at start-up); black keys: empty
    QString hint;          // black keys: "#C2" ..; white keys: empty until start-up
    QRect geometry;        // relative to the keyboard's origin
    int midi = 0;          // the note the key plays
    bool white = true;
};

// All 61 keys from left to right, white and black interleaved.
const std::vector<KeyDesign> &KeyboardDesign();

// One key of a keyboard.
class KeyPanel : public BevelPanel
{
    Q_OBJECT
  public:
    KeyPanel(const KeyDesign &design, QWidget *parent);
    int midi() const { return midi_; }
    bool isWhite() const { return white_; }

  private:
    int midi_;
    bool white_;
};

// Creates the keys as children of `parent`, the keyboard's top-left corner at
// `origin`, black keys stacked above the white ones. Returned in design order.
QList<KeyPanel *> CreateKeyboard(QWidget *parent, QPoint origin);

// The key of MIDI note `midi` among `keys`; null when none plays it.
KeyPanel *KeyPlaying(const QList<KeyPanel *> &keys, int midi);

// False for a black key and for any panel that is not a key.
bool IsWhiteKey(const BevelPanel *key);

// Pressed and released looks. With key names hidden the name is painted in
// the key's own colour so it stays invisible.
void ShowKeyPressed(BevelPanel *key, bool namesShown);
void ShowKeyReleased(BevelPanel *key, bool namesShown);
