# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# Runs the layering check on the fixture tree and fails unless it reports
# exactly the fixture's two faults.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE}/src -DLAYERS_FILE=${FIXTURE}/layers.cmake -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with faults:\n${text}")
endif()
foreach(expected IN ITEMS
    "notes/pitchname.h includes \"widgets/keyboard.h\", but notes may include only: notes"
    "src/history has no row in the layering table")
  string(FIND "${text}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report: ${expected}\nIt said:\n${text}")
  endif()
endforeach()
string(FIND "${text}" "widgets/keyboard.h includes" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the check refused an allowed include:\n${text}")
endif()
