#include "widgets/keyboard.h"

#include "widgets/bevelpanel.h"
#include "widgets/fonts.h"

namespace
{

// Key panels are numbered 1..66 in the window; these numbers belong to no key.
bool numberUnused(int n)
{
    return n == 11 || n == 23 || n == 36 || n == 49 || n == 62;
}

// The colour black keys are painted with.
const QColor kBlackKeyColour(0, 0, 0);

std::vector<KeySpec> makeDesign()
{
    static const char letters[] = "CDEFGAB";
    std::vector<KeySpec> keys;
    int number = 0;
    auto nextName = [&number] {
        do
            ++number;
        while (numberUnused(number));
        return QStringLiteral("Panel%1").arg(number);
    };
    for (int k = 0; k < kWhiteKeyCount; ++k) {
        const QChar letter = QLatin1Char(letters[k % 7]);
        const int octave = 2 + k / 7;
        const QString name = QString(letter) + QString::number(octave);
        KeySpec white;
        white.objectName = nextName();
        white.designCaption = name.toLower();
        white.geometry = QRect(25 * k, 0, kWhiteKeyWidth, 153);
        white.white = true;
        keys.push_back(white);
        const bool hasBlack = QStringLiteral("CDFGA").contains(letter) && k != kWhiteKeyCount - 1;
        if (hasBlack) {
            KeySpec black;
            black.objectName = nextName();
            black.hint = QLatin1Char('#') + name;
            black.geometry = QRect(18 + 25 * k, 0, kBlackKeyWidth, 107);
            black.white = false;
            keys.push_back(black);
        }
    }
    return keys;
}

} // namespace

const std::vector<KeySpec> &KeyboardDesign()
{
    static const std::vector<KeySpec> design = makeDesign();
    return design;
}

bool IsWhiteKey(const BevelPanel *key)
{
    return IsWhiteKey(key->width());
}

QList<BevelPanel *> CreateKeyboard(QWidget *parent, QPoint origin)
{
    QList<BevelPanel *> keys;
    QList<BevelPanel *> blacks;
    const QFont font = TahomaFont(11);
    for (const KeySpec &spec : KeyboardDesign()) {
        auto *key = new BevelPanel(parent);
        key->setObjectName(spec.objectName);
        key->setGeometry(spec.geometry.translated(origin));
        key->setCursor(Qt::PointingHandCursor);
        key->setFont(font);
        key->setCaption(spec.designCaption);
        key->setHint(spec.hint);
        if (spec.white) {
            key->setColor(kKeyWhite);
            key->setFontColor(kKeyWhite);
            key->setBevel(BevelPanel::Bevel::Raised);
        } else {
            key->setColor(kBlackKeyColour);
            key->setBevel(BevelPanel::Bevel::None);
            blacks << key;
        }
        keys << key;
    }
    for (BevelPanel *black : blacks)
        black->raise();
    return keys;
}

void ShowKeyPressed(BevelPanel *key, bool namesShown)
{
    key->setBevel(BevelPanel::Bevel::Lowered);
    if (IsWhiteKey(key))
        key->setColor(kKeyPressed);
    if (!namesShown)
        key->setFontColor(kKeyPressed);
}

void ShowKeyReleased(BevelPanel *key, bool namesShown)
{
    if (IsWhiteKey(key)) {
        key->setBevel(BevelPanel::Bevel::Raised);
        key->setColor(kKeyWhite);
    } else {
        key->setBevel(BevelPanel::Bevel::None);
    }
    if (!namesShown)
        key->setFontColor(kKeyWhite);
}
