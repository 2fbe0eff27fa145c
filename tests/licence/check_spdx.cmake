# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# Fails when a source file under SOURCE_DIR lacks its licence line, naming
# every such file and the command that adds the lines. Which files count and
# how each writes its line: cmake/spdx.cmake.
#   cmake -DSOURCE_DIR=<top of the tree> -DRULES=<cmake/spdx.cmake> -P check_spdx.cmake
include(${RULES})

qv_spdx_sources(${SOURCE_DIR} sources)
if(NOT sources)
  message(FATAL_ERROR "no source file found under ${SOURCE_DIR}")
endif()
set(lacking)
foreach(entry IN LISTS sources)
  qv_spdx_has(${SOURCE_DIR} "${entry}" has)
  if(NOT has)
    qv_spdx_split("${entry}" style path)
    list(APPEND lacking "${path}")
  endif()
endforeach()
if(lacking)
  list(LENGTH lacking count)
  list(JOIN lacking "\n  " text)
  message(FATAL_ERROR "${count} source files lack their SPDX-License-Identifier line "
                      "(add them with: cmake -P cmake/add_spdx.cmake):\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} source files carry their licence line")
