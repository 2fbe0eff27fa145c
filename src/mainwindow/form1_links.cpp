// SPDX-License-Identifier: GPL-3.0-or-later
// The help file, the download link and the new-version check.

#include "mainwindow/form1.h"

#include "mainwindow/drillcontroller.h"
#include "mainwindow/helpwindow.h"
#include "mainwindow/infoarea.h"
#include "platform/platform.h"
#include "update/helpfile.h"
#include "update/versioncheck.h"

#include <QCoreApplication>
#include <QTimer>

void TForm1::Panel71Click()
{
    const QString path = LocateHelpFile(StartDir(), QCoreApplication::applicationDirPath());
    if (!env_.opener.open(QUrl::fromLocalFile(path)))
        ShowHelpWindow(this, path);
}

void TForm1::Label9Click()
{
    env_.opener.open(DownloadPageUrl()); // without a browser, nothing happens, as it always has
}

void TForm1::tmChkVerTimer()
{
    tmChkVer->stop(); // once per run
    // Due during the reveal, the check runs after it.
    drill_->afterReveal([this] { wb->start(DownloadPageUrl()); });
}

void TForm1::OfferNewVersion()
{
    // Never while input is ignored: the question could not be answered.
    drill_->afterReveal([this] {
        // Only an explicit No (or Esc) declines; closing the question opens the page.
        const Dialogs::Answer answer =
            env_.dialogs.confirm(nullptr, QStringLiteral("Confirm"), QStringLiteral("发现新版本，是否下载？"));
        if (answer != Dialogs::Answer::No)
            env_.opener.open(DownloadPageUrl());
    });
}
