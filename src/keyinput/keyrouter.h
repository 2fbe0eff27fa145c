// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every way of striking a key ends here: a click on the on-screen keyboard,
// an instrument's key (MIDI), a computer key, and whatever source comes next
// (one more listenTo where the router is built). The router sounds a strike
// as it says (keystrike.h), shows its key pressed on the keyboard of the
// window that has the keys now (the main window, or an exercise window open
// over it) and hands it to that window to mean what it means there. It keeps
// which keys it sounded, so each release ends its note exactly once, in
// whichever window the key is by then, and a window may refuse strikes for a
// while (the drill's reveal): then they neither sound nor count.

#include "midiin/keystrike.h"

#include <QObject>

#include <functional>
#include <set>
#include <vector>

class ComputerKeyFilter;
class MidiInHub;
class NoteSounder;
class PianoKeyboard;

// A window that takes struck keys.
class KeyTarget
{
  public:
    virtual ~KeyTarget() = default;
    virtual PianoKeyboard &keyboard() = 0;
    // False while strikes must not count or sound.
    virtual bool takesStrikes() const { return true; }
    // A key went down, already sounding as the strike says and shown pressed.
    virtual void keyStruck(int midi, const KeyStrike &strike) = 0;
};

class KeyRouter : public QObject
{
    Q_OBJECT
  public:
    explicit KeyRouter(NoteSounder &sounder, QObject *parent = nullptr);

    // Strikes go to the target added last that is still there.
    void pushTarget(KeyTarget &target);
    void removeTarget(KeyTarget &target);
    KeyTarget *target() const { return targets_.empty() ? nullptr : targets_.back(); }

    // The sources: a keyboard's clicks (its left presses and releases), a
    // window's computer keys, and the instruments (`soundsItself` says
    // whether the instrument makes its own sound, "用电子琴自带的声音").
    void listenTo(PianoKeyboard &keyboard);
    void listenTo(ComputerKeyFilter &filter);
    void listenTo(MidiInHub &hub, std::function<bool()> soundsItself);

    void strike(int midi, const KeyStrike &strike);
    void release(int midi);
    // The keys whose notes the router started and has not let go.
    const std::set<int> &sounding() const { return sounding_; }

  private:
    NoteSounder &sounder_;
    std::vector<KeyTarget *> targets_;
    std::set<int> sounding_;
};
