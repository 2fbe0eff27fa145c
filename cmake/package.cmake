# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, made by CPack from the same install rules that
# `cmake --install` follows (./build.sh package; cpack -G DEB in the build
# folder). The libraries the program links come from dpkg-shlibdeps; what it
# loads or reads at run time is named here by hand.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QuorVane developers")
set(CPACK_PACKAGE_CONTACT "QuorVane developers <developers@quorvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "trainer for reading music notation on a piano keyboard")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the program loads or reads at run time, which dpkg-shlibdeps cannot
# see (the SoundFont, the SQLite driver, the display plugins, the Chinese
# font, libcurl and libzip opened on first use), and what it recommends (the
# toolkit's dialogs in Chinese, the staff's fonts, aubio for the microphone,
# xdg-utils for the usage notes): read from the binary package's Depends and
# Recommends in debian/control, so both packages name the same, once.
function(qv_control_relations field out)
  file(STRINGS ${CMAKE_SOURCE_DIR}/debian/control lines)
  set(in_package FALSE)
  set(in_field FALSE)
  set(relations "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^Package: ")
      set(in_package TRUE)
    elseif(in_package AND line MATCHES "^${field}:(.*)$")
      set(in_field TRUE)
      set(line " ${CMAKE_MATCH_1}")
    elseif(NOT line MATCHES "^ ")
      set(in_field FALSE)
    endif()
    if(in_field)
      string(REPLACE "," ";" parts "${line}")
      foreach(part IN LISTS parts)
        string(STRIP "${part}" part)
        if(part AND NOT part MATCHES "^\\$\\{")
          list(APPEND relations "${part}")
        endif()
      endforeach()
    endif()
  endforeach()
  if(NOT relations)
    message(FATAL_ERROR "debian/control names no ${field} for the package")
  endif()
  list(JOIN relations ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()
qv_control_relations(Depends CPACK_DEBIAN_PACKAGE_DEPENDS)
qv_control_relations(Recommends CPACK_DEBIAN_PACKAGE_RECOMMENDS)
# CPack puts the summary first and indents these lines; an empty line parts
# the paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "QuorVane trains reading music notation, in Chinese. A note appears on a
staff and the learner answers on a five-octave on-screen piano, a MIDI
keyboard or the computer keyboard; every key sounds through an embedded
General MIDI synthesizer and a tick or a cross answers at once.

Around the drill it offers listening and free practice, training and tests
with report cards, reading settings, a diagnosis of mistakes, sight-reading
of whole lines in time from generated phrases or the learner's own MusicXML
scores, and a lasting history of every answer.")

include(CPack)
