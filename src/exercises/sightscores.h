// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The learner's own scores in 视奏练习: the row of "打开乐谱…", the recent
// scores, the part and hands, the bars from–to, "循环" and the tempo's
// percentage. A score is read off the window's thread, on a thread of the
// row's own, and cut into the lines of its first passage there too; a bad
// file gets its sentence and changes nothing. The row keeps the score open
// and the lines of the passage chosen, which the run takes as its source; a
// passage chosen anew in a long part (more than kCutAtOnce bars) is cut on
// a thread of the row's as well. The window only hears that a score came or
// went and that the passage changed.

#include "exercises/exercisewindow.h"
#include "practice/sightchoices.h"
#include "scores/scorefile.h"
#include "scores/scorerun.h"

#include <QObject>
#include <QThreadPool>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

class SightScores : public QObject
{
    Q_OBJECT
  public:
    // Lays its controls out on `window` along the row at `y`. `choices`
    // (the recent scores, the tempo's percentage) outlives the row.
    SightScores(QWidget *window, int y, const ExerciseEnvironment &env, SightChoices &choices);
    ~SightScores() override;

    // Whether `path` names a score the row opens (.musicxml, .xml, .mxl).
    static bool IsScoreName(const QString &path);
    // A part this long is cut into lines off the window's thread (see
    // ./build.sh bench for what cutting 10,000 bars takes).
    static constexpr int kCutAtOnce = 2000;
    // Whether a passage is being cut: its lines come with passageChanged().
    bool cutting() const { return cutting_; }

    void open(const QString &path);
    // "打开乐谱…": the file dialog, then open().
    void chooseFile();
    // Back to generated lines ("生成的乐句").
    void close();
    bool opening() const { return opening_; }

    const std::optional<Score> &score() const { return score_; }
    const ScorePassage &passage() const { return passage_; }
    const std::vector<ScoreLine> &lines() const;
    // The run's source while a score is open; null otherwise.
    ScoreSightLines *source() { return lines_.get(); }
    // "《title》part\n第 m–n 小节…": what the staff says before the start.
    QString passageText() const;
    // How the staff is set up for a line of the score from `base`: its staff
    // or the grand staff, its key, and room for every note of the passage.
    ExerciseSettings staffFor(const ScoreLine &line, ExerciseSettings base) const;
    // The tempo for a score without a tempo mark ("练习设置").
    void setFallbackTempo(int tempo);
    // The recent scores again, less any whose file has gone (said once the
    // window listens).
    void fillRecent();
    // "循环": the passage starts again once played through.
    bool looping() const;
    // "渐快" set the tempo's share: the lines to come take it, the field
    // shows it, the choice kept stays the learner's.
    void showTempoPercent(int percent);
    // The open score's file, empty for generated lines.
    const QString &path() const { return path_; }
    // What plays along with the passage chosen (the other hand, the other
    // parts), each on or off as last kept with the piece.
    std::vector<AccompanimentVoice> voices() const
    {
        return lines_ ? lines_->voices() : std::vector<AccompanimentVoice>{};
    }
    // A voice turned on or off, heard from the next line on; its name as
    // PlayAlong keeps it ("part/staff"), empty for no such voice.
    QString setVoiceOn(int voice, bool on);

  signals:
    // A sentence for the window's result line.
    void said(const QString &text);
    // A score is about to come or go: a run going on must end first.
    void aboutToChange();
    // A score came or went.
    void changed();
    // The part, hands or bars chosen anew; the source starts over.
    void passageChanged();

  private:
    struct Opened {
        ScoreLoad load;
        ScorePassage passage; // the first passage, as fillControls() chooses it
        std::vector<ScoreLine> lines;
    };
    static Opened OpenScore(const QString &path);
    void loaded(const QString &path, Opened opened);
    void fillControls();
    void choosePassage();
    void passageCut(const ScorePassage &passage, std::vector<ScoreLine> lines);
    void placeVoices(const ScorePassage &passage);
    // Before the score changes: a cut under way ends first (it reads it).
    void finishCutting();

    QWidget *window_;
    const ExerciseEnvironment &env_;
    SightChoices &choices_;
    QPushButton *open_ = nullptr;
    QComboBox *recent_ = nullptr; // "生成的乐句" or a recent score
    QLabel *title_ = nullptr;
    QComboBox *part_ = nullptr;
    QSpinBox *fromBar_ = nullptr;
    QSpinBox *toBar_ = nullptr;
    QCheckBox *loop_ = nullptr;
    QSpinBox *tempoPercent_ = nullptr;
    // Kept apart from the toolkit's shared pool; the row's end waits for a
    // read under way.
    QThreadPool reader_;
    bool opening_ = false;
    bool filling_ = false; // the controls are being filled, not changed
    std::optional<Score> score_;
    QString path_;
    ScorePassage passage_;
    std::unique_ptr<ScoreSightLines> lines_;
    int fallbackTempo_ = 60;
    // The first passage's lines, cut with the reading, until it is set.
    std::optional<std::pair<ScorePassage, std::vector<ScoreLine>>> firstLines_;
    bool cutting_ = false;
    int cutNumber_ = 0; // the latest cut asked; an older one's lines are dropped
    // Cuts a long passage; declared after the score it reads so that it
    // ends first.
    QThreadPool cutter_;
};
