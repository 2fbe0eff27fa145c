# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# Fails when a C++ file of the project differs from what clang-format makes of
# it with the project's .clang-format. Skips, saying so, without clang-format.
#   cmake -DCLANG_FORMAT=<program or empty> -DROOT=<source dir> -P check_format.cmake
if(NOT CLANG_FORMAT)
  message("clang-format not found: format check skipped (Debian: apt install clang-format)")
  return()
endif()
file(GLOB_RECURSE files RELATIVE ${ROOT}
  ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp)
execute_process(
  COMMAND ${CLANG_FORMAT} --dry-run --Werror --style=file ${files}
  WORKING_DIRECTORY ${ROOT}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${out}${err}\nUnformatted files: run clang-format -i on them.")
endif()
list(LENGTH files count)
message(STATUS "${count} files formatted as .clang-format says")
