#pragma once
// The main window's keyboard: the 61 keys Panel1..Panel66 under the staff.
// A left press shows the key pressed and says which note was played; the
// release lets it up. The keys' names show or hide with "显示键名", and the
// drill may show a key pressed without it being played.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

class BevelPanel;
class KeyPanel;
class QWidget;

class OnScreenKeyboard : public QObject
{
    Q_OBJECT
  public:
    // Creates the keys on `form`, the keyboard's top-left corner at `origin`.
    OnScreenKeyboard(QWidget *form, QPoint origin);

    // Start-up: each white key takes its caption, upper-cased and trimmed, as
    // its name.
    void nameKeys();
    void setNamesShown(bool shown);

    void press(BevelPanel *key, Qt::MouseButton button);
    void release(BevelPanel *key, Qt::MouseButton button);

    // A key struck on an instrument or the computer keyboard looks pressed as
    // a clicked one does, without `played`: the window sounds it as the strike
    // says. Null when no key plays `midi`.
    KeyPanel *showStruck(int midi);
    void releaseNote(int midi);

    // The drill's reveal: the key of `note` shown pressed, then let up, with
    // any key whose release was lost meanwhile.
    void showPressed(const QString &note);
    void showReleased(const QString &note);

    // The first key whose name, upper-cased, is `note` (always a white key).
    KeyPanel *keyShowing(const QString &note) const;
    const QList<KeyPanel *> &keys() const { return keys_; }

  signals:
    // A left press: the note's MIDI number and the key's name.
    void played(int midi, const QString &name);
    // The left button let go of the key: its note may end.
    void letGo(int midi);

  private:
    QList<KeyPanel *> keys_;
    bool namesShown_ = false;
};
