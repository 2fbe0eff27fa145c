// The instrument selector.

#include "window/form1.h"

void TForm1::cbYSChange() {}
