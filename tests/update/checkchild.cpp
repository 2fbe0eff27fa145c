// SPDX-License-Identifier: GPL-3.0-or-later
// The program's child side of the version check, alone: what main runs for
// --check-version, without the window around it.

#include "update/versioncheck.h"

int main(int argc, char *argv[])
{
    return RunVersionCheckChild(argc, argv);
}
