// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appidentity.h"

#include "buildconfig.h"

#include <QGuiApplication>

// Gives the program its desktop identity, loading one PNG per built-in size into a single icon.
QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {QUORVANE_ICON_SIZE_LIST})
        icon.addFile(QStringLiteral(":/icons/quorvane-%1.png").arg(size), QSize(size, size));
    return icon;
}

void ApplyApplicationName()
{
    QCoreApplication::setApplicationName(QStringLiteral("QuorVane"));
}

void ApplyApplicationIdentity()
{
    // Shared with starts that have no window, so both kinds use the same name.
    ApplyApplicationName();
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(QUORVANE_APP_ID));
    QGuiApplication::setWindowIcon(ApplicationIcon());
}
