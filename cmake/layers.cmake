# SPDX-License-Identifier: GPL-3.0-or-later
# Which folder of src/ may include which: one row per folder, the folder
# before the colon and the folders its files may include after it (its own
# files always). Each folder is one static library, qv_<folder>, that links
# exactly the libraries of its row, so the build and the layering check
# (tests/layering) read the same table. A new folder gets a row here.
#
# The logic folders (notes, sound, practice, history, midiin, update, scores,
# listening) link Qt
# Core (history also Qt SQL) and never include a widget folder (widgets,
# platform, keyinput, exercises, mainwindow).
set(QV_LAYERS
  "notes:"
  "dynlib:"
  "sound: notes practice"
  "practice: notes"
  "history: notes practice"
  "midiin: notes practice"
  "update: dynlib"
  "scores: notes practice dynlib"
  "listening: dynlib"
  "widgets: notes practice midiin"
  "sheets: notes practice history scores widgets"
  "platform:"
  "keyinput: notes sound practice midiin widgets"
  "exercises: notes sound practice history midiin widgets platform keyinput scores sheets"
  "historyview: notes practice history widgets platform keyinput exercises scores"
  "mainwindow: notes sound practice history midiin update widgets platform keyinput exercises historyview scores listening"
  "app: notes sound practice history midiin update widgets platform keyinput exercises historyview mainwindow scores listening sheets"
)

# qv_layer_row(<folder> <out-var>): the folders <folder> may include; fails
# for a folder without a row.
function(qv_layer_row folder out)
  foreach(row IN LISTS QV_LAYERS)
    string(REGEX MATCH "^([a-z]+):(.*)$" matched "${row}")
    if(CMAKE_MATCH_1 STREQUAL folder)
      string(STRIP "${CMAKE_MATCH_2}" deps)
      separate_arguments(deps UNIX_COMMAND "${deps}")
      set(${out} "${deps}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "src/${folder} has no row in cmake/layers.cmake: add one saying which folders it may include")
endfunction()

# qv_folder_library(<folder> QT <Qt components...> SOURCES <files...>):
# the static library qv_<folder>, linking the libraries its row allows.
function(qv_folder_library folder)
  cmake_parse_arguments(arg "" "" "QT;SOURCES" ${ARGN})
  add_library(qv_${folder} STATIC ${arg_SOURCES})
  target_include_directories(qv_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  qv_layer_row(${folder} deps)
  foreach(dep IN LISTS deps)
    target_link_libraries(qv_${folder} PUBLIC qv_${dep})
  endforeach()
  foreach(component IN LISTS arg_QT)
    target_link_libraries(qv_${folder} PUBLIC Qt6::${component})
  endforeach()
endfunction()
