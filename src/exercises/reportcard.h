// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The comprehensive test's report card (成绩单): the overall evaluation with
// the figures and the grade, accuracy by region, the most-missed notes, the
// most common kinds of mistake, a keyboard coloured by accuracy and the
// evaluation sentence, painted on one fixed-size widget that can be saved as
// a picture.

#include "practice/exercise.h"
#include "practice/report.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QWidget>

class QImage;

// Writes `image` as a PNG file at `path`: into a temporary file beside it that
// replaces the target only once everything is on disk, so a full disk leaves
// the old file (or none) rather than a cut-off picture. Only regular files
// are written: a pipe or a device could hold the window until something reads
// it. Returns the message to show, or an empty string once the file is saved.
QString SavePng(const QImage &image, const QString &path);

class ReportCard : public QWidget
{
    Q_OBJECT
  public:
    static constexpr int kWidth = 900;
    static constexpr int kHeight = 372;

    ReportCard(const Report &report, const ExerciseSettings &settings, const QDateTime &takenAt,
               QWidget *parent = nullptr);

    const Report &report() const { return report_; }
    // The colour of a key in the keyboard picture: its accuracy from red
    // (all wrong) through yellow to green (all right), or the key's own
    // colour when it was never asked.
    QColor keyColour(int midi) const;
    static QColor AccuracyColour(double accuracy);
    // Where the legend shows that run of colours, from 0 at its left edge to
    // 1 at its right.
    static QRect LegendBar();
    // "高音谱号 · 单音符 · 含半调 · 1分钟".
    static QString SettingsText(const ExerciseSettings &settings);
    // The line right of "成绩单": what was taken and when ("综合测试 · …", or
    // a fluency set by its name, "流利度测试 · 高音谱表 谱内 · 1分钟 · …"), in
    // the largest size from 13 px down to 10 px that fits its place, the
    // middle elided (never the date) when even that does not.
    struct TitleLine {
        QString text;
        QFont font;
        QRect place; // drawn in it, to the right
        QRect title; // where "成绩单" stands, left of it
    };
    TitleLine titleLine() const;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void paintTitle(QPainter &p) const;
    void paintFigures(QPainter &p) const;
    void paintAreas(QPainter &p) const;
    void paintMostMissed(QPainter &p) const;
    void paintCommonMistakes(QPainter &p) const;
    void paintKeyboardWithLegend(QPainter &p) const;
    void paintKeyboard(QPainter &p, QRect area) const;
    void paintEvaluation(QPainter &p) const;

    Report report_;
    ExerciseSettings settings_;
    QDateTime takenAt_;
};
