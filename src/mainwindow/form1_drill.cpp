// The note-reading drill and its listening variant.

#include "mainwindow/form1.h"

#include "platform/inputwaiter.h"
#include "practice/drill.h"
#include "practice/modes.h"
#include "widgets/bevelpanel.h"
#include "widgets/keyboard.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

namespace
{

constexpr int kRevealMs = 2000;

// Painting and timers may run; input waits, so no key press is handled in the
// middle of a question being set up.
void catchUp()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void TForm1::NextQuestion()
{
    const bool listening = cbListen->isChecked();
    const int index = DrawQuestion(*random_, listening);
    currentNote_ = noteTable_[index].name;
    if (cbAutoPlay->isChecked()) {
        midiOut_.SendShort(noteTable_.NoteOnMessage(currentNote_));
        catchUp();
    }
    PlaceNoteHead(index);
    SetNoteHeadVisible(!listening);
    // A listening question leaves the bars of an earlier question alone.
    if (!listening)
        ShowLedgerLines(index);
}

void TForm1::Answer(const QString &name)
{
    ShowMark(JudgeAnswer(name, currentNote_));
    // Answers given while the timer runs only replace the mark; the timer is
    // not restarted.
    if (!tmr1->isActive())
        tmr1->start();
}

void TForm1::tmr1Timer()
{
    tmr1->stop();
    switch (FeedbackWhenTimerFires(currentMode_, cbCorrect->isChecked(), MarkChar())) {
    case FeedbackStep::Stay:
        return;
    case FeedbackStep::RevealThenNextQuestion:
        RevealCorrectKey(); // the cross stays meanwhile
        break;
    case FeedbackStep::NextQuestion:
        break;
    }
    HideMark();
    NextQuestion();
}

// Shows the asked note's key pressed for two seconds, without sounding it.
// Clicks and key strokes made meanwhile are lost.
void TForm1::RevealCorrectKey()
{
    BevelPanel *key = nullptr;
    for (BevelPanel *k : keys_) {
        if (k->hint().toUpper() == currentNote_) {
            key = k;
            break;
        }
    }
    // Before the first question the asked note is "", which names no key.
    if (!key)
        return;

    ShowKeyPressed(key, keyNamesShown());
    catchUp();
    waiter_->wait(kRevealMs);
    FlushUserInput();
    ShowKeyReleased(key, keyNamesShown());
    // A key held down when the wait began lost its release to the wait; once
    // the button is up, let it up too rather than leave it looking pressed.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        for (BevelPanel *k : keys_)
            if (k->bevel() == BevelPanel::Bevel::Lowered)
                ShowKeyReleased(k, keyNamesShown());
    }
    catchUp();
}

void TForm1::FlushUserInput()
{
    DiscardPendingInput();
}

void TForm1::cbListenClick()
{
    const ListenToggleResult r = AfterListenToggle(cbListen->isChecked(), cbAutoPlay->isChecked(), currentMode_);
    cbAutoPlay->setChecked(r.autoPlayChecked);
    cbAutoPlay->setEnabled(r.autoPlayEnabled);
    if (r.newQuestion) {
        SetNoteHeadVisible(!cbListen->isChecked());
        NextQuestion();
    }
}
