# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch prefix as `cmake --install` does for a
# user, then checks that every file is in its place, that the menu entry and
# the AppStream description validate and point at what was installed, and that
# the installed program runs from the home folder.
#
# cmake -DBUILD_DIR=... -DPREFIX=... -DBINDIR=bin -DDATADIR=share -DAPP_ID=...
#       -DICON_SIZES=16;32;... -DVERSION=... -DDESKTOP_FILE_VALIDATE=... -DAPPSTREAMCLI=...
#       -P install_check.cmake

cmake_minimum_required(VERSION 3.25)

set(problems)
macro(problem text)
  list(APPEND problems "${text}")
endmacro()

# `cmake --install` rewrites the build's install_manifest.txt, which a user may
# still need to uninstall a real installation: keep it as it was.
set(manifest ${BUILD_DIR}/install_manifest.txt)
if(EXISTS ${manifest})
  file(READ ${manifest} saved_manifest)
endif()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_VARIABLE install_log ERROR_VARIABLE install_log)
if(EXISTS ${manifest})
  file(STRINGS ${manifest} installed ENCODING UTF-8)
else()
  set(installed)
endif()
if(DEFINED saved_manifest)
  file(WRITE ${manifest} "${saved_manifest}")
else()
  file(REMOVE ${manifest})
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${install_log}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)
set(expected ${installed_files})

foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    problem("missing: ${file}")
  else()
    file(SIZE ${PREFIX}/${file} bytes)
    if(bytes EQUAL 0)
      problem("empty: ${file}")
    endif()
  endif()
endforeach()

# Nothing else: no libraries, headers or test programs leak into the prefix.
set(expected_full)
foreach(file IN LISTS expected)
  list(APPEND expected_full ${PREFIX}/${file})
endforeach()
qv_compare_files(installed expected_full "installed but not expected" "not in the install manifest")

# Each PNG holds the size its folder names (width and height from the IHDR chunk).
foreach(size IN LISTS ICON_SIZES)
  set(png ${PREFIX}/${DATADIR}/icons/hicolor/${size}x${size}/apps/quorvane.png)
  if(EXISTS ${png})
    file(READ ${png} header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 8 width_hex)
    string(SUBSTRING "${header}" 40 8 height_hex)
    math(EXPR width "0x${width_hex}")
    math(EXPR height "0x${height_hex}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
      problem("${size}x${size}/apps/quorvane.png is not a ${size}x${size} PNG (${width}x${height})")
    endif()
  endif()
endforeach()

# The menu entry validates and names what was installed.
set(desktop ${PREFIX}/${DATADIR}/applications/${APP_ID}.desktop)
if(EXISTS ${desktop})
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${desktop} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    problem("desktop-file-validate (${rc}):\n${out}")
  endif()
  file(STRINGS ${desktop} lines ENCODING UTF-8)
  foreach(key Exec Icon Terminal Categories Name Name[zh_CN] Comment Comment[zh_CN] MimeType)
    set(${key}_value "")
    foreach(line IN LISTS lines)
      string(FIND "${line}" "${key}=" at)
      if(at EQUAL 0)
        string(LENGTH "${key}=" skip)
        string(SUBSTRING "${line}" ${skip} -1 ${key}_value)
      endif()
    endforeach()
    if("${${key}_value}" STREQUAL "")
      problem("the desktop entry has no ${key}")
    endif()
  endforeach()
  # "quorvane %f": the program, handed the file a desktop opens with it.
  string(REGEX REPLACE " %f$" "" program "${Exec_value}")
  if(NOT EXISTS ${PREFIX}/${BINDIR}/${program} OR NOT Exec_value MATCHES " %f$")
    problem("Exec=${Exec_value} is not the installed program taking a file")
  endif()
  # The score types it opens, each declared by the installed MIME package.
  file(READ ${PREFIX}/${DATADIR}/mime/packages/quorvane.xml mime)
  foreach(type application/vnd.recordare.musicxml+xml application/vnd.recordare.musicxml)
    string(REPLACE "+" "\\+" pattern "${type}")
    if(NOT MimeType_value MATCHES "(^|;)${pattern};")
      problem("MimeType=${MimeType_value} lacks ${type}")
    endif()
    if(NOT mime MATCHES "type=\"${pattern}\"")
      problem("the MIME package does not declare ${type}")
    endif()
  endforeach()
  if(NOT EXISTS ${PREFIX}/${DATADIR}/icons/hicolor/scalable/apps/${Icon_value}.svg)
    problem("Icon=${Icon_value} is not the installed icon")
  endif()
  if(NOT Terminal_value STREQUAL "false")
    problem("Terminal=${Terminal_value}")
  endif()
  if(NOT Categories_value MATCHES "(^|;)Education;" OR NOT Categories_value MATCHES "(^|;)Music;")
    problem("Categories=${Categories_value} lacks Education or Music")
  endif()
endif()

# The AppStream description validates and launches that menu entry.
set(metainfo ${PREFIX}/${DATADIR}/metainfo/${APP_ID}.metainfo.xml)
if(EXISTS ${metainfo})
  execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${metainfo}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    problem("appstreamcli validate --no-net (${rc}):\n${out}")
  endif()
  file(READ ${metainfo} xml)
  if(NOT xml MATCHES "<id>${APP_ID}</id>")
    problem("the AppStream id is not ${APP_ID}")
  endif()
  if(NOT xml MATCHES "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>")
    problem("the AppStream description does not launch ${APP_ID}.desktop")
  endif()
  if(NOT xml MATCHES "<release version=\"${VERSION}\"")
    problem("the AppStream description lacks the release ${VERSION}")
  endif()
endif()

# Started from the menu, the working directory is the home folder; the usage
# notes are found beside the program, at <bin>/../share/quorvane.
set(program ${PREFIX}/${BINDIR}/quorvane)
get_filename_component(bin_dir ${program} DIRECTORY)
if(NOT EXISTS ${bin_dir}/../share/quorvane/使用说明.txt)
  problem("the usage notes are not at <bin>/../share/quorvane/使用说明.txt")
endif()
set(home ${PREFIX}-home)
file(REMOVE_RECURSE ${home})
file(MAKE_DIRECTORY ${home})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                        QT_QPA_PLATFORM=no-such-platform ${program} --version
                WORKING_DIRECTORY ${home} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "QuorVane ${VERSION}\n")
  problem("the installed program answered --version with ${rc}: '${out}' '${err}'")
endif()
file(REMOVE_RECURSE ${home})

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Installation into ${PREFIX}:\n  ${text}")
endif()
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed and checked ${PREFIX}: ${expected}")
