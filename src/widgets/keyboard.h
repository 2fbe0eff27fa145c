#pragma once
// The five-octave keyboard: 36 white keys C2..C7 and the 25 black keys
// between them, each a BevelPanel whose hint holds its key name ("E4", "#F4").
// White and black keys are told apart by width alone.

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

class BevelPanel;
class QWidget;

constexpr int kWhiteKeyCount = 36;
constexpr int kBlackKeyCount = 25;
constexpr int kKeyCount = kWhiteKeyCount + kBlackKeyCount;
constexpr int kWhiteKeyWidth = 25;
constexpr int kBlackKeyWidth = 13;

const QColor kKeyWhite(255, 255, 255);
const QColor kKeyPressed(230, 230, 230);
const QColor kKeyNameShown(100, 100, 100);

struct KeySpec {
    QString objectName;    // "Panel1" .. "Panel66"
    QString designCaption; // white keys: "c2" .. "c7" (upper-cased at start-up); black keys: empty
    QString hint;          // black keys: "#C2" ..; white keys: empty until start-up
    QRect geometry;        // relative to the keyboard's origin
    bool white = true;
};

// All 61 keys from left to right, white and black interleaved.
const std::vector<KeySpec> &KeyboardDesign();

// Creates the keys as children of `parent`, the keyboard's top-left corner at
// `origin`, black keys stacked above the white ones. Returned in design order.
QList<BevelPanel *> CreateKeyboard(QWidget *parent, QPoint origin);

inline bool IsWhiteKey(int width)
{
    return width >= kWhiteKeyWidth;
}
bool IsWhiteKey(const BevelPanel *key);

// Pressed and released looks. With key names hidden the name is painted in
// the key's own colour so it stays invisible.
void ShowKeyPressed(BevelPanel *key, bool namesShown);
void ShowKeyReleased(BevelPanel *key, bool namesShown);
