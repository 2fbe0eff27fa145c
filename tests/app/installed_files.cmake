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
