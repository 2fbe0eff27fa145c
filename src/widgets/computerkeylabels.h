// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The computer keys written on the on-screen keys ("显示电脑键位"): a small
// label near the bottom of each key the computer keyboard plays in its
// current range, grey on white keys, white on black ones. The labels let
// mouse presses through to the key.

#include <QList>

class ComputerKeyboard;
class KeyPanel;

// Writes the labels for `keys`' current range, or removes them all when
// `keys` is null.
void ShowComputerKeyLabels(const QList<KeyPanel *> &keyPanels, const ComputerKeyboard *keys);
