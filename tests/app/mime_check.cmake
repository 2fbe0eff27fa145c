# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# What a desktop makes of a learner's scores once our MIME package is
# installed, asked of GIO (as file managers do) with a private shared-MIME
# database: on a stock system (freedesktop.org's types and ours) and beside
# MuseScore's package when it is installed, as on many learners' machines.
# Every score, as .musicxml, .mxl, .xml and .xml after a long comment, must be
# typed as one the menu entry opens and AppStream names; a plain XML file
# must stay application/xml, which QuorVane does not claim.
#   cmake -DUPDATE_MIME_DATABASE=... -DGIO=... -DMIME_PACKAGE=<data/quorvane-mime.xml>
#         -DDESKTOP=<data/quorvane.desktop> -DMETAINFO=<the configured metainfo>
#         -DPIECES=<tests/scores/pieces> -DWORK=<scratch> -P mime_check.cmake
foreach(tool UPDATE_MIME_DATABASE GIO)
  if(NOT ${tool} OR NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "${tool} was not found (Debian: shared-mime-info, libglib2.0-bin)")
  endif()
endforeach()
set(problems)

file(READ ${DESKTOP} desktop)
string(REGEX MATCH "\nMimeType=([^\n]*)" matched "${desktop}")
string(REGEX REPLACE ";$" "" opened "${CMAKE_MATCH_1}")
file(READ ${METAINFO} metainfo)
string(REGEX MATCHALL "<mediatype>[^<]*</mediatype>" provided "${metainfo}")
list(TRANSFORM provided REPLACE "</?mediatype>" "")
list(SORT provided)
set(sorted_opened ${opened})
list(SORT sorted_opened)
if(NOT provided STREQUAL sorted_opened)
  list(APPEND problems "AppStream provides (${provided}) but the menu entry opens (${sorted_opened})")
endif()
if("application/xml" IN_LIST opened)
  list(APPEND problems "the menu entry claims every XML file")
endif()

# The scores, as a learner has them.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/files)
set(scores)
foreach(piece ode minuet jig)
  file(COPY_FILE ${PIECES}/${piece}.musicxml ${WORK}/files/${piece}.musicxml)
  file(COPY_FILE ${PIECES}/${piece}.musicxml ${WORK}/files/${piece}.xml)
  file(COPY_FILE ${PIECES}/${piece}.mxl ${WORK}/files/${piece}.mxl)
  list(APPEND scores ${piece}.musicxml ${piece}.xml ${piece}.mxl)
endforeach()
# A 1 KB comment between the declaration and the root, as some editors write.
file(READ ${PIECES}/ode.musicxml ode)
string(REPEAT "arranged for the class " 45 words)
string(REPLACE "?>\n" "?>\n<!-- ${words} -->\n" ode "${ode}")
file(WRITE ${WORK}/files/commented.xml "${ode}")
list(APPEND scores commented.xml)
file(WRITE ${WORK}/files/plain.xml "<?xml version=\"1.0\"?>\n<settings><volume>3</volume></settings>\n")

set(scenarios stock)
if(EXISTS /usr/share/mime/packages/musescore3.xml)
  list(APPEND scenarios musescore)
endif()
foreach(scenario IN LISTS scenarios)
  set(share ${WORK}/${scenario}/share)
  file(MAKE_DIRECTORY ${share}/mime/packages ${WORK}/${scenario}/home)
  file(COPY_FILE /usr/share/mime/packages/freedesktop.org.xml ${share}/mime/packages/freedesktop.org.xml)
  file(COPY_FILE ${MIME_PACKAGE} ${share}/mime/packages/quorvane.xml)
  if(scenario STREQUAL "musescore")
    file(COPY_FILE /usr/share/mime/packages/musescore3.xml ${share}/mime/packages/musescore3.xml)
  endif()
  execute_process(COMMAND ${UPDATE_MIME_DATABASE} ${share}/mime RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "update-mime-database refused the package (${rc}): ${err}")
  endif()
  foreach(file IN LISTS scores ITEMS plain.xml)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_DIRS=${share} XDG_DATA_HOME=${WORK}/${scenario}/home
              ${GIO} info -a standard::content-type ${WORK}/files/${file}
      OUTPUT_VARIABLE info RESULT_VARIABLE rc)
    string(REGEX MATCH "standard::content-type: ([^\n]+)" matched "${info}")
    set(type "${CMAKE_MATCH_1}")
    if(file STREQUAL "plain.xml")
      if(NOT type STREQUAL "application/xml")
        list(APPEND problems "${scenario}: a plain XML file is typed '${type}'")
      endif()
    elseif(NOT type IN_LIST opened)
      list(APPEND problems "${scenario}: ${file} is typed '${type}', which the menu entry does not open")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Scores on the desktop:\n  ${text}")
endif()
message(STATUS "every score is offered to QuorVane (${scenarios}): ${opened}")
