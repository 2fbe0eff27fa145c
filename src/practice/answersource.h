#pragma once
// How a key press reached the program: the mouse, a MIDI instrument or the
// computer keyboard. Kept with every answer in the learning history.

enum class AnswerSource { Mouse, MidiKeyboard, ComputerKeyboard };
