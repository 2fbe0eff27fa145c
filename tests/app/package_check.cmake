# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package with CPack into a scratch folder, as
# `./build.sh package` does, then checks it as a user's apt and a Debian
# reviewer would: its name, its fields and dependencies, every file with its
# owner and mode, the manual pages, and lintian's verdict (no error; every
# warning one of those accepted below, with why).
#
# cmake -DCPACK=... -DBUILD_DIR=... -DWORK=... -DPROGRAM=... -DBINDIR=bin -DDATADIR=share
#       -DAPP_ID=... -DICON_SIZES=16;32;... -DVERSION=... -DARCH=amd64
#       -DDPKG_DEB=... -DLINTIAN=... -DMAN=... [-DDEB=<a .deb made elsewhere>] -P package_check.cmake
# With DEB, checks that package (./build.sh package gives the one that
# dpkg-buildpackage made) instead of making one with CPack.

cmake_minimum_required(VERSION 3.25)

set(problems)
macro(problem text)
  list(APPEND problems "${text}")
endmacro()
foreach(tool DPKG_DEB LINTIAN MAN)
  if(NOT ${tool} OR NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "${tool} was not found (Debian: dpkg, lintian, man-db)")
  endif()
endforeach()

# Warnings lintian may give, each with the reason it stands.
set(accepted_warnings
)

file(REMOVE_RECURSE ${WORK})
if(DEB)
  set(deb ${DEB})
else()
  execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
  set(deb ${WORK}/quorvane_${VERSION}_${ARCH}.deb)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${deb})
    message(FATAL_ERROR "cpack made no ${deb} (${rc}):\n${log}")
  endif()
endif()

# The control fields.
macro(field name var)
  execute_process(COMMAND ${DPKG_DEB} --field ${deb} ${name} OUTPUT_VARIABLE ${var} OUTPUT_STRIP_TRAILING_WHITESPACE)
endmacro()
field(Package package)
field(Version version)
field(Architecture architecture)
field(Maintainer maintainer)
field(Depends depends)
field(Recommends recommends)
field(Section section)
if(NOT package STREQUAL "quorvane" OR NOT version STREQUAL VERSION OR NOT architecture STREQUAL ARCH)
  problem("the package is '${package}' '${version}' '${architecture}'")
endif()
if(NOT maintainer MATCHES "^[^<>]+ <[^<>@]+@[^<>@]+>$" OR NOT section STREQUAL "education")
  problem("Maintainer: '${maintainer}', Section: '${section}'")
endif()
# What the program links, as dpkg-shlibdeps found it, and what it loads or
# reads at run time, named by hand.
string(REGEX REPLACE " \\([^)]*\\)" "" depends_names "${depends}")
string(REPLACE ", " ";" depends_names "${depends_names}")
foreach(needed libc6 libqt6core6 libqt6widgets6 libqt6sql6 libqt6charts6 libfluidsynth3 libpulse0 libasound2
               librtmidi6 libzip4 libcurl4 "fluid-soundfont-gm | timgm6mb-soundfont" libqt6sql6-sqlite
               qt6-qpa-plugins fonts-wqy-microhei)
  if(NOT needed IN_LIST depends_names)
    problem("Depends lacks ${needed}: ${depends}")
  endif()
endforeach()
# aubio (with 58 packages and 117 MB behind it) is opened only when the
# microphone is turned on, which says when it is missing; xdg-utils opens the
# usage notes, which otherwise show in a window of the program's own.
string(REPLACE ", " ";" recommends_names "${recommends}")
foreach(wanted libaubio5 xdg-utils)
  if(NOT wanted IN_LIST recommends_names OR wanted IN_LIST depends_names)
    problem("${wanted} is not recommended, or is a dependency: Depends: ${depends}; Recommends: ${recommends}")
  endif()
endforeach()

# Every file, and nothing else, owned by root with Debian's modes.
execute_process(COMMAND ${DPKG_DEB} --contents ${deb} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb --contents failed (${rc})")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)
set(expected)
foreach(file IN LISTS installed_files)
  list(APPEND expected usr/${file})
endforeach()
if(DEB)
  # debhelper's: lintian's overrides, with their reasons (debian/quorvane.lintian-overrides).
  list(APPEND expected usr/share/lintian/overrides/quorvane)
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(packed)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([-dl][rwxs-]+) ([^ ]+) +[0-9]+ [0-9-]+ [0-9:]+ \\./(.*)$")
    problem("unexpected line from dpkg-deb: ${line}")
    continue()
  endif()
  set(mode ${CMAKE_MATCH_1})
  set(owner ${CMAKE_MATCH_2})
  string(REGEX REPLACE "/$" "" path "${CMAKE_MATCH_3}")
  if(NOT owner STREQUAL "root/root")
    problem("${path} belongs to ${owner}")
  endif()
  if(mode MATCHES "^d")
    if(NOT mode STREQUAL "drwxr-xr-x")
      problem("${path}/ has mode ${mode}")
    endif()
    continue()
  endif()
  list(APPEND packed ${path})
  if(path STREQUAL "usr/${BINDIR}/quorvane")
    set(want -rwxr-xr-x)
  else()
    set(want -rw-r--r--)
  endif()
  if(NOT mode STREQUAL want)
    problem("${path} has mode ${mode}, not ${want}")
  endif()
endforeach()
qv_compare_files(packed expected "packed but not expected" "missing from the package")

# The manual pages render without a complaint from groff, carry the version
# and describe every option the program's --help lists.
file(MAKE_DIRECTORY ${WORK}/root)
execute_process(COMMAND ${DPKG_DEB} --extract ${deb} ${WORK}/root)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${PROGRAM} --help
                OUTPUT_VARIABLE help)
string(REGEX MATCHALL "--?[a-z][a-z-]*" help_options "${help}")
list(REMOVE_DUPLICATES help_options)
if(NOT "--export-history" IN_LIST help_options OR NOT "--version" IN_LIST help_options)
  problem("--help lists no options: ${help}")
endif()
foreach(page man/man1/quorvane.1.gz man/zh_CN/man1/quorvane.1.gz)
  set(path ${WORK}/root/usr/${DATADIR}/${page})
  if(NOT EXISTS ${path})
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80
                          ${MAN} --warnings -E UTF-8 -l -Tutf8 -Z ${path}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE warnings)
  if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
    problem("${page} does not render cleanly (${rc}):\n${warnings}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=200 ${MAN} -l ${path}
                  OUTPUT_VARIABLE text ERROR_QUIET)
  string(REGEX REPLACE "[‐-]\n *" "-" text "${text}")
  # groff joins input lines with a space, which Chinese never has after its
  # punctuation; the page ends such lines with \:\c.
  if(page MATCHES "zh_CN")
    string(REGEX MATCHALL "[^\n]*(。|，|；|：|、|（) [^\n]*" spaced "${text}")
    if(spaced)
      list(JOIN spaced "\n" spaced)
      problem("${page} has a space after Chinese punctuation:\n${spaced}")
    endif()
  endif()
  if(NOT text MATCHES "QuorVane ${VERSION}")
    problem("${page} does not carry the version ${VERSION}")
  endif()
  foreach(option IN LISTS help_options)
    string(FIND "${text}" "${option}" at)
    if(at EQUAL -1)
      problem("${page} does not describe ${option}")
    endif()
  endforeach()
endforeach()

# lintian: no error, and no warning that is not accepted above.
execute_process(COMMAND ${LINTIAN} --tag-display-limit 0 --fail-on error ${deb}
                RESULT_VARIABLE rc OUTPUT_VARIABLE verdict ERROR_VARIABLE verdict)
message(STATUS "lintian (${rc}):\n${verdict}")
if(NOT rc EQUAL 0)
  problem("lintian failed (${rc}):\n${verdict}")
endif()
string(REPLACE "\n" ";" verdict_lines "${verdict}")
foreach(line IN LISTS verdict_lines)
  if(line MATCHES "^E: ")
    problem("lintian: ${line}")
  elseif(line MATCHES "^W: [^ ]+: ([^ ]+)")
    if(NOT CMAKE_MATCH_1 IN_LIST accepted_warnings)
      problem("lintian: ${line}")
    endif()
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "The package ${deb}:\n  ${text}")
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "packed and checked ${deb}: ${depends}")
