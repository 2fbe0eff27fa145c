// Intensive training and the comprehensive test, each in a window of its own.

#include "window/form1.h"

void TForm1::Panel68Click() {}
void TForm1::Panel70Click() {}
