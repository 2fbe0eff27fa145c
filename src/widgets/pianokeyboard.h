// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The five-octave keyboard every window plays on: 61 KeyPanels (keyboard.h)
// on a parent widget, and how they look. A left press on a key and its
// release are reported as the key's MIDI note; what a strike means and what
// it sounds is the key router's (keyinput/keyrouter.h), which every way of
// striking a key goes through. The looks, one policy each:
//   pressed  a key down, struck by any means;
//   marked   keys a window points out: the drill's revealed key looks
//            pressed, the exercises' right keys are green with their names;
//            a marked key keeps its mark when it is let go;
//   names    the white keys' names shown or hidden ("显示键名");
//   computer keys written on the keys ("显示电脑键位").

#include <QList>
#include <QObject>
#include <QPoint>

#include <map>
#include <set>

class BevelPanel;
class ComputerKeyboard;
class KeyPanel;
class QWidget;

struct KeyboardLook {
    enum class Mark { Pressed, Right };
    Mark mark = Mark::Pressed;
    // A pressed black key turns grey so that it can be seen.
    bool greyPressedBlackKeys = false;
    // The names stand at the foot of the white keys, clear of the black ones.
    bool namesAtFoot = false;
};

class PianoKeyboard : public QObject
{
    Q_OBJECT
  public:
    // The keys on `parent`, the keyboard's top-left corner at `origin`.
    PianoKeyboard(QWidget *parent, QPoint origin, KeyboardLook look);

    // A window's handlers of its keys' mouse presses and releases: a left
    // press is reported as pressed(), its release as released().
    void press(BevelPanel *key, Qt::MouseButton button);
    void release(BevelPanel *key, Qt::MouseButton button);

    // Each white key takes its design caption, upper-cased and trimmed, as
    // its caption and name ("c4" becomes "C4"); black keys are named in the design.
    void nameWhiteKeys();

    const QList<KeyPanel *> &keys() const { return keys_; }
    // The key of MIDI note `midi`; null when none plays it.
    KeyPanel *key(int midi) const;
    // The key named `name` ("C4", "#F4"); null when none is.
    KeyPanel *keyNamed(const QString &name) const;

    void setNamesShown(bool shown);
    bool namesShown() const { return namesShown_; }
    // How strongly each white key's name is written while names are shown,
    // 0 (not at all) to 1; keys not listed in full.
    void setNameStrengths(const std::map<int, double> &strengths);
    // The colour a white key's name is written in while it is up and unmarked.
    QColor nameColour(int midi) const;
    // The computer keys written on the keys for `keys`' range; null: none.
    void showComputerKeys(const ComputerKeyboard *keys);

    // The pressed look, and back: to the mark's look for a marked key.
    void showDown(int midi);
    void showUp(int midi);
    // Marks `midis` (the mark's look) until unmarkAll().
    void mark(const std::set<int> &midis);
    bool isMarked(int midi) const { return marked_.contains(midi); }
    const std::set<int> &marked() const { return marked_; }
    // Lets the marked keys up; with `strays`, every key still looking
    // pressed too (its release was lost while input was ignored).
    void unmarkAll(bool strays = false);

  signals:
    // A left press on a key, and the left button let go of it (through press() and release()).
    void pressed(int midi);
    void released(int midi);

  private:
    void lookPressed(KeyPanel *key) const;
    void lookReleased(KeyPanel *key) const;
    void lookMarked(KeyPanel *key) const;

    KeyboardLook look_;
    QList<KeyPanel *> keys_;
    std::set<int> marked_;
    bool namesShown_ = false;
    std::map<int, double> nameStrengths_;
};
