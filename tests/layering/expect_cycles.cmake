# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# Runs the include-circle check on the looped fixture tree and fails unless it
# refuses the tree, naming exactly its two circles: one inside notes, closed
# only because pitch.cpp and pitch.h count as one file, and one between sound
# and widgets through the two .cpp files. Neither chord.h nor widgets/keys.h,
# which lead into them, is on one; scale.h including pitch.h is a second way
# round the notes circle, not a third to report.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE}/src -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with circles:\n${text}")
endif()
foreach(expected IN ITEMS
    "notes/interval.cpp → notes/pitch.h → notes/scale.h → notes/interval.h\n"
    "notes/interval.cpp:4 includes notes/pitch.h\n"
    "notes/pitch.cpp:4 includes notes/scale.h\n"
    "notes/scale.h:5 includes notes/interval.h\n"
    "sound/player.cpp → widgets/meter.h → sound/player.h\n"
    "sound/player.cpp:4 includes widgets/meter.h\n"
    "widgets/meter.cpp:4 includes sound/player.h\n")
  string(FIND "${text}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report: ${expected}It said:\n${text}")
  endif()
endforeach()
string(REGEX MATCHALL " → " arrows "${text}")
list(LENGTH arrows count)
if(NOT count EQUAL 5 OR text MATCHES "widgets/keys|notes/chord")
  message(FATAL_ERROR "the check reported more than the two circles:\n${text}")
endif()
