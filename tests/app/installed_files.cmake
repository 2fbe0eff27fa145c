# SPDX-License-Identifier: GPL-3.0-or-later
# Every file an installation holds, relative to its prefix: what
# `cmake --install` must put there and what the Debian package must carry.
# Uses BINDIR, DATADIR, APP_ID and ICON_SIZES.
set(installed_files
  ${BINDIR}/quorvane
  ${DATADIR}/quorvane/使用说明.txt
  ${DATADIR}/applications/${APP_ID}.desktop
  ${DATADIR}/metainfo/${APP_ID}.metainfo.xml
  ${DATADIR}/mime/packages/quorvane.xml
  ${DATADIR}/icons/hicolor/scalable/apps/quorvane.svg
  ${DATADIR}/man/man1/quorvane.1.gz
  ${DATADIR}/man/zh_CN/man1/quorvane.1.gz
  ${DATADIR}/doc/quorvane/copyright
  ${DATADIR}/doc/quorvane/changelog.gz)
foreach(size IN LISTS ICON_SIZES)
  list(APPEND installed_files ${DATADIR}/icons/hicolor/${size}x${size}/apps/quorvane.png)
endforeach()

# Adds to `problems` each of `actual` not in `expected` ("<extra_text>: path")
# and each of `expected` not in `actual` ("<missing_text>: path").
# (The parameters name the caller's lists; their own names are unusual so
# that they never hide one of those.)
function(qv_compare_files qv_actual_list qv_expected_list qv_extra_text qv_missing_text)
  set(qv_found ${problems})
  foreach(qv_file IN LISTS ${qv_actual_list})
    if(NOT qv_file IN_LIST ${qv_expected_list})
      list(APPEND qv_found "${qv_extra_text}: ${qv_file}")
    endif()
  endforeach()
  foreach(qv_file IN LISTS ${qv_expected_list})
    if(NOT qv_file IN_LIST ${qv_actual_list})
      list(APPEND qv_found "${qv_missing_text}: ${qv_file}")
    endif()
  endforeach()
  set(problems ${qv_found} PARENT_SCOPE)
endfunction()
