// The five mode buttons, the status line and free practice.

#include "window/form1.h"

#include "window/bevelpanel.h"

void TForm1::Panel67MouseDown(BevelPanel *, Qt::MouseButton) {}
void TForm1::Panel67Click() {}
void TForm1::Panel71MouseUp(BevelPanel *, Qt::MouseButton) {}
void TForm1::Panel67MouseMove(BevelPanel *) {}
void TForm1::ShowOnStaffForKey(const QString &) {}
