// The note-reading drill and its listening variant.

#include "window/form1.h"

void TForm1::NextQuestion() {}
void TForm1::Answer(const QString &) {}
void TForm1::tmr1Timer() {}
void TForm1::RevealCorrectKey() {}
void TForm1::FlushUserInput() {}
void TForm1::cbListenClick() {}
