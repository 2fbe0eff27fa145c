# SPDX-License-Identifier: GPL-3.0-or-later
# The sources built only for Windows, compiled by Debian's MinGW-w64 cross
# compiler so that a change which breaks them fails here rather than on the
# next Windows build.
#
# - The system MIDI output (WINDOWS_SOURCES) is compiled and linked with a
#   small driver into a Windows program against the Windows headers and
#   winmm.
# - Every other source with a Windows branch (Q_OS_WIN or _WIN32 under src/)
#   is checked for syntax and types. Debian ships no Windows build of Qt, so
#   these are checked against the host's Qt headers, which take the Windows
#   branches under this compiler; -Wno-attributes only quiets their export
#   macros, which are the host's.
#
# cmake -DCXX=x86_64-w64-mingw32-g++ -DSOURCE_DIR=... -DBUILD_DIR=... -DWORK=...
#       -DWINDOWS_SOURCES=a.cpp|b.cpp -DQT_INCLUDES=dir|dir -DZIP_HEADERS=zip.h|zipconf.h
#       -DCURL_HEADERS=<the folder curl/>
#       -P windows_check.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT CXX OR NOT EXISTS "${CXX}")
  message(FATAL_ERROR "The MinGW-w64 C++ cross compiler was not found (Debian: g++-mingw-w64-x86-64).")
endif()
string(REPLACE "|" ";" WINDOWS_SOURCES "${WINDOWS_SOURCES}")
string(REPLACE "|" ";" QT_INCLUDES "${QT_INCLUDES}")
string(REPLACE "|" ";" ZIP_HEADERS "${ZIP_HEADERS}")

set(flags -std=c++20 -Wall -Wextra -Werror -DQT_NO_CONTEXTLESS_CONNECT -DQT_DISABLE_DEPRECATED_UP_TO=0x060000)
set(problems)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/include)

# The Windows program: the MIDI output's sources and the driver, linked.
set(objects)
foreach(source IN LISTS WINDOWS_SOURCES ITEMS ${CMAKE_CURRENT_LIST_DIR}/midi_out_driver.cpp)
  get_filename_component(name ${source} NAME_WE)
  execute_process(COMMAND ${CXX} ${flags} -I${SOURCE_DIR}/src -c ${source} -o ${WORK}/${name}.o
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(APPEND problems "${source}:\n${out}")
  endif()
  list(APPEND objects ${WORK}/${name}.o)
endforeach()
if(NOT problems)
  execute_process(COMMAND ${CXX} ${objects} -o ${WORK}/midi_out_driver.exe -lwinmm
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(APPEND problems "linking the MIDI output into a Windows program:\n${out}")
  else()
    # A Windows program: "MZ" then, at the offset kept at 0x3c, "PE\0\0".
    file(READ ${WORK}/midi_out_driver.exe head LIMIT 64 HEX)
    string(SUBSTRING "${head}" 0 4 mz)
    string(SUBSTRING "${head}" 120 8 pe_at_le)
    string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" pe_at_hex "${pe_at_le}")
    math(EXPR pe_at "0x${pe_at_hex}")
    file(READ ${WORK}/midi_out_driver.exe pe OFFSET ${pe_at} LIMIT 4 HEX)
    if(NOT mz STREQUAL "4d5a" OR NOT pe STREQUAL "50450000")
      list(APPEND problems "midi_out_driver.exe is not a Windows program")
    endif()
  endif()
endif()

# The Windows branches of the sources shared with Linux.
file(GLOB_RECURSE shared_sources ${SOURCE_DIR}/src/*.cpp)
set(branched)
foreach(source IN LISTS shared_sources)
  if(source IN_LIST WINDOWS_SOURCES)
    continue()
  endif()
  file(STRINGS ${source} marks REGEX "^#[ \t]*(if|ifdef|ifndef|elif).*(Q_OS_WIN|_WIN32)")
  if(marks)
    list(APPEND branched ${source})
  endif()
endforeach()
if(NOT branched)
  list(APPEND problems "no source under src/ has a Windows branch; the search for them is broken")
endif()
# libzip's and libcurl's headers alone, without the rest of the host's include folder.
foreach(header IN LISTS ZIP_HEADERS)
  file(COPY ${header} DESTINATION ${WORK}/include)
endforeach()
if(NOT IS_DIRECTORY "${CURL_HEADERS}")
  list(APPEND problems "libcurl's headers are not at '${CURL_HEADERS}'")
else()
  file(COPY ${CURL_HEADERS} DESTINATION ${WORK}/include)
endif()
set(includes -I${SOURCE_DIR}/src -I${BUILD_DIR}/src/app -I${WORK}/include)
foreach(dir IN LISTS QT_INCLUDES)
  list(APPEND includes -I${dir})
endforeach()
foreach(source IN LISTS branched)
  execute_process(COMMAND ${CXX} ${flags} -Wno-attributes -fsyntax-only ${includes} ${source}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(APPEND problems "${source}:\n${out}")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "The Windows sources do not compile:\n${text}")
endif()
file(REMOVE_RECURSE ${WORK})
list(LENGTH branched n)
message(STATUS "built a Windows program from ${WINDOWS_SOURCES}; ${n} sources' Windows branches checked: ${branched}")
