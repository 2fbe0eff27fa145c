// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A control given its name (the one tests find it by), its place on a window
// of fixed layout and the name a screen reader says, in one line; and a
// caption beside it in the windows' font.

#include "widgets/fonts.h"

#include <QLabel>
#include <QLatin1String>
#include <QRect>
#include <QString>

template <class W> W *Placed(W *w, const char *name, QRect at, const QString &accessible = {})
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(at);
    if (!accessible.isEmpty())
        w->setAccessibleName(accessible);
    return w;
}

inline QLabel *Caption(const QString &text, QWidget *parent, QRect at)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(at);
    l->setFont(TahomaFont(12));
    return l;
}
