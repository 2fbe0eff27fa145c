// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/computerkeylabels.h"

#include "midiin/computerkeys.h"
#include "widgets/fonts.h"
#include "widgets/keyboard.h"

#include <QLabel>

#include <cmath>

namespace
{

// Keeps a small text label on each key panel in step with the computer keyboard's current range.
// Every call walks the whole list: a key with text has its label created or reused, and a key
// without text loses it. The object name finds the label again among the key's direct children, so
// no separate list is kept.
const QString kLabelName = QStringLiteral("pcKey");
constexpr int kLabelHeight = 14;
constexpr int kBottomMargin = 4;

} // namespace

void ShowComputerKeyLabels(const QList<KeyPanel *> &keyPanels, const ComputerKeyboard *keys)
{
    for (KeyPanel *key : keyPanels) {
        auto *label = key->findChild<QLabel *>(kLabelName, Qt::FindDirectChildrenOnly);
        const QString text = keys ? keys->labelFor(key->midi()) : QString();
        if (text.isEmpty()) {
            delete label;
            continue;
        }
        if (!label) {
            label = new QLabel(key);
            label->setObjectName(kLabelName);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            label->setAlignment(Qt::AlignCenter);
            label->setFont(TahomaFont(10));
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, key->isWhite() ? kKeyNameShown : kKeyWhite);
            label->setPalette(palette);
            // A child added to a parent that is already visible stays hidden until shown.
            label->show();
        }
        // On a white key the letter stands just above the key's name at its
        // foot, clear of the name's octave dots.
        const int bottom = key->isWhite() ? int(std::floor(key->captionTop())) : key->height() - kBottomMargin;
        label->setGeometry(0, bottom - kLabelHeight, key->width(), kLabelHeight);
        label->setText(text);
    }
}
