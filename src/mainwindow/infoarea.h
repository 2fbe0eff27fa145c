// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The information area in the window's top-left corner: the QuorVane logo
// (coloured letters over grey shadows, and a rose), version, tagline, contact
// line, download link and credits. Its widgets are children of the window
// itself, created in their drawing order (later ones lie on top); this object
// places them and reports clicks on the link.

#include "widgets/clicktracker.h"

#include <QObject>
#include <QString>
#include <QUrl>

class QLabel;
class QLineEdit;
class QWidget;

class InfoArea : public QObject
{
    Q_OBJECT
  public:
    InfoArea(QWidget *form, const QUrl &downloadPage);

    // Colours and texts the window sets when it starts.
    void applyStartupLooks();

    static QString contactLine();
    static QString creditsLine();

    // The small "学习记录" link beside the version text and "今日练习" under
    // it; shown only when there is a history to open.
    void setHistoryLinkShown(bool shown);

  signals:
    void linkClicked();
    void historyClicked();
    void sightReadingClicked();
    void dailyClicked();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QWidget *form_;
    QUrl downloadPage_;
    QLabel *Label2 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label9 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *lbHistory = nullptr;
    QLabel *lbSightReading = nullptr;
    QLabel *lbDaily = nullptr;
    ClickTracker linkClick_;
};
