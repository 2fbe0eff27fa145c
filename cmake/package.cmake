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
# Loaded at run time, so dpkg-shlibdeps cannot see them: the SoundFont the
# synthesizer plays, the SQLite driver of the history, the toolkit's display
# plugins, the font that shows the Chinese texts, and the libraries opened on
# first use so that they do not weigh on every start: libcurl (the version
# check) and libzip (packed scores). debian/control names the same.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fluid-soundfont-gm | timgm6mb-soundfont, libqt6sql6-sqlite, qt6-qpa-plugins, fonts-wqy-microhei, libcurl4, libzip4")
# The toolkit's own dialogs in Chinese, the fonts the staff and the report
# card are drawn with (others stand in without them), aubio, opened only when
# the microphone is turned on (which says when it is missing), and xdg-utils,
# which opens the usage notes (a window of our own shows them without it).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-dejavu-core, fonts-freefont-otf, fonts-urw-base35, libaubio5, qt6-translations-l10n, xdg-utils")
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
