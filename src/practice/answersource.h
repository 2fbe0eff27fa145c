// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a key press reached the program: the mouse, a MIDI instrument, the
// computer keyboard or an instrument or voice heard by the microphone. Kept
// with every answer in the learning history; never renumber.

enum class AnswerSource { Mouse, MidiKeyboard, ComputerKeyboard, Microphone };
