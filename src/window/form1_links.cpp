// The help file, the download link and the new-version check.

#include "window/form1.h"

void TForm1::Label9Click() {}
void TForm1::tmChkVerTimer() {}
void TForm1::Panel71Click() {}
