// SPDX-License-Identifier: GPL-3.0-or-later
#include "exercises/modewindows.h"

#include "exercises/testwindow.h"
#include "exercises/trainingwindow.h"

namespace
{

// Builds the window for a mode: a table pairs each window kind with its own instance of one
// factory template, and the first row matching the mode's kind makes the window.
template <class Window>
ExerciseWindow *create(const ModeInfo &mode, const ExerciseEnvironment &env, const ExerciseSettings &settings,
                       QWidget *parent)
{
    return new Window(env, settings, parent, mode);
}

struct WindowRow {
    ModeWindow window;
    ExerciseWindow *(*create)(const ModeInfo &, const ExerciseEnvironment &, const ExerciseSettings &, QWidget *);
};
// A window class listed here must have a constructor taking env, settings, parent and mode in that
// order.
constexpr WindowRow kWindows[] = {
    {ModeWindow::Training, create<TrainingWindow>},
    {ModeWindow::Test, create<TestWindow>},
};

} // namespace

ExerciseWindow *CreateModeWindow(const ModeInfo &mode, const ExerciseEnvironment &env, const ExerciseSettings &settings,
                                 QWidget *parent)
{
    for (const WindowRow &row : kWindows)
        if (row.window == mode.window)
            return row.create(mode, env, settings, parent);
    return nullptr;
}
