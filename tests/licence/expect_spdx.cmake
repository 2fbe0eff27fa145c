# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# Builds a small tree in WORK with a file of every kind, some lacking their
# line, and fails unless the check names exactly those, the adding command
# gives each its line in the right place (after a #! line or an XML
# declaration, never twice), and the check then passes.
#   cmake -DWORK=<scratch> -DRULES=<cmake/spdx.cmake> -DCHECK=<check_spdx.cmake>
#         -DADD=<cmake/add_spdx.cmake> -P expect_spdx.cmake
file(REMOVE_RECURSE ${WORK})
set(gpl "SPDX-License-Identifier: GPL-3.0-or-later")
function(put path text)
  file(WRITE ${WORK}/${path} "${text}")
endfunction()
# Carrying their line.
put(src/a/good.cpp "// ${gpl}\nint a;\n")
put(src/a/CMakeLists.txt "# ${gpl}\nadd_library(a good.cpp)\n")
put(build.sh "#!/bin/sh\n# ${gpl}\necho\n")
put(data/icon.svg "<?xml version=\"1.0\"?>\n<!-- ${gpl} -->\n<svg/>\n")
put(data/x.metainfo.xml.in "<?xml version=\"1.0\"?>\n<!-- SPDX-License-Identifier: CC0-1.0 -->\n<component/>\n")
put(data/man/x.1 ".\\\" ${gpl}\n.TH X 1\n")
put(src/a/crlf.h "// ${gpl}\r\nint c;\r\n")
# Not source: never asked for a line.
put(tests/pieces/score.musicxml "<?xml version=\"1.0\"?>\n<score-partwise/>\n")
put(notes.txt "read me\n")
put(build-x/junk.cpp "int junk;\n")
# Lacking it: absent, on the wrong line, the wrong licence, none after a #! line.
put(src/a/bare.h "#pragma once\n")
put(src/a/late.cpp "int b;\n// ${gpl}\n")
put(data/wrong.metainfo.xml.in "<?xml version=\"1.0\"?>\n<!-- ${gpl} -->\n<component/>\n")
put(tests/run.sh "#!/bin/sh\necho\n")
put(data/mime.xml "<?xml version=\"1.0\"?>\n<mime-info/>\n")
put(data/man/y.1 ".TH Y 1\n")
put(README.md "# Title\n")
put(empty.cmake "")
set(lacking src/a/bare.h src/a/late.cpp data/wrong.metainfo.xml.in tests/run.sh data/mime.xml data/man/y.1
            README.md empty.cmake)

macro(run_check expect_pass)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK} -DRULES=${RULES} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  if(${expect_pass} AND NOT rc EQUAL 0)
    message(FATAL_ERROR "the check refused a tree whose files all carry the line:\n${said}")
  elseif(NOT ${expect_pass} AND rc EQUAL 0)
    message(FATAL_ERROR "the check passed a tree with files lacking the line:\n${said}")
  endif()
endmacro()

run_check(FALSE)
foreach(path IN LISTS lacking)
  string(FIND "${said}" " ${path}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not name ${path}:\n${said}")
  endif()
endforeach()
foreach(path src/a/good.cpp src/a/CMakeLists.txt build.sh data/icon.svg data/x.metainfo.xml.in data/man/x.1
             src/a/crlf.h tests/pieces/score.musicxml notes.txt build-x/junk.cpp)
  string(FIND "${said}" " ${path}\n" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check named ${path}, which needs no more:\n${said}")
  endif()
endforeach()

# The adding command, twice: the second run must change nothing.
foreach(round 1 2)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK} -P ${ADD} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "adding the lines failed:\n${out}")
  endif()
  if(round EQUAL 1)
    file(READ ${WORK}/build.sh first_build_sh)
  endif()
endforeach()
if(NOT out MATCHES "0 files given their licence line")
  message(FATAL_ERROR "a second run changed files again:\n${out}")
endif()
foreach(expected IN ITEMS
    "src/a/bare.h|// ${gpl}\n#pragma once\n"
    "data/mime.xml|<?xml version=\"1.0\"?>\n<!-- ${gpl} -->\n<mime-info/>\n"
    "data/wrong.metainfo.xml.in|<?xml version=\"1.0\"?>\n<!-- SPDX-License-Identifier: CC0-1.0 -->\n<!-- ${gpl} -->\n"
    "data/man/y.1|.\\\" ${gpl}\n.TH Y 1\n"
    "README.md|<!-- ${gpl} -->\n# Title\n"
    "empty.cmake|# ${gpl}\n"
    "tests/run.sh|#!/bin/sh\n# ${gpl}\necho\n"
    "src/a/good.cpp|// ${gpl}\nint a;\n")
  string(FIND "${expected}" "|" at)
  string(SUBSTRING "${expected}" 0 ${at} path)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${expected}" ${at} -1 start)
  file(READ ${WORK}/${path} text)
  string(FIND "${text}" "${start}" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${path} after adding:\n${text}\nexpected it to start with:\n${start}")
  endif()
endforeach()
run_check(TRUE)
file(READ ${WORK}/tests/pieces/score.musicxml score)
if(score MATCHES "SPDX")
  message(FATAL_ERROR "a score the tests read was given a licence line")
endif()
