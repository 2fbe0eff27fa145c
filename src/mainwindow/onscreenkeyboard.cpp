#include "mainwindow/onscreenkeyboard.h"

#include "widgets/keyboard.h"

#include <QGuiApplication>

namespace
{

// Start-up turns design captions into key names: a..z upper-cased, then every
// leading and trailing character up to code 32 removed.
QString keyNameFromCaption(const QString &caption)
{
    QString s = caption;
    for (QChar &c : s) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 32)
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

OnScreenKeyboard::OnScreenKeyboard(QWidget *form, QPoint origin) : QObject(form)
{
    keys_ = CreateKeyboard(form, origin);
}

void OnScreenKeyboard::nameKeys()
{
    for (KeyPanel *key : keys_) {
        if (!key->isWhite())
            continue; // a black key's name is in the design
        key->setCaption(keyNameFromCaption(key->caption()));
        key->setHint(key->caption());
    }
}

void OnScreenKeyboard::setNamesShown(bool shown)
{
    namesShown_ = shown;
    for (KeyPanel *key : keys_)
        if (key->isWhite())
            key->setFontColor(shown ? kKeyNameShown : kKeyWhite);
}

void OnScreenKeyboard::press(BevelPanel *key, Qt::MouseButton button)
{
    auto *k = qobject_cast<KeyPanel *>(key);
    if (!k || button != Qt::LeftButton)
        return;
    ShowKeyPressed(k, namesShown_);
    emit played(k->midi(), k->hint());
}

void OnScreenKeyboard::release(BevelPanel *key, Qt::MouseButton button)
{
    ShowKeyReleased(key, namesShown_);
    auto *k = qobject_cast<KeyPanel *>(key);
    if (k && button == Qt::LeftButton)
        emit letGo(k->midi());
}

KeyPanel *OnScreenKeyboard::showStruck(int midi)
{
    KeyPanel *key = KeyPlaying(keys_, midi);
    if (key)
        ShowKeyPressed(key, namesShown_);
    return key;
}

void OnScreenKeyboard::releaseNote(int midi)
{
    if (KeyPanel *key = KeyPlaying(keys_, midi))
        ShowKeyReleased(key, namesShown_);
}

KeyPanel *OnScreenKeyboard::keyShowing(const QString &note) const
{
    for (KeyPanel *k : keys_)
        if (k->hint().toUpper() == note)
            return k;
    return nullptr;
}

void OnScreenKeyboard::showPressed(const QString &note)
{
    if (KeyPanel *key = keyShowing(note))
        ShowKeyPressed(key, namesShown_);
}

void OnScreenKeyboard::showReleased(const QString &note)
{
    if (KeyPanel *key = keyShowing(note))
        ShowKeyReleased(key, namesShown_);
    // A key held down when the reveal began lost its release meanwhile; once
    // the button is up, let it up too rather than leave it looking pressed.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        for (KeyPanel *k : keys_)
            if (k->bevel() == BevelPanel::Bevel::Lowered)
                ShowKeyReleased(k, namesShown_);
    }
}
