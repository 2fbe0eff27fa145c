# SPDX-License-Identifier: GPL-3.0-or-later
# Compresses one file the way Debian wants documentation compressed: gzip -9
# without the file's name or time inside, so the same input gives the same
# bytes.
#   cmake -DGZIP=/bin/gzip -DINPUT=... -DOUTPUT=....gz -P gzip_file.cmake
execute_process(COMMAND ${GZIP} -9nc ${INPUT} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "gzip failed on ${INPUT}: ${rc}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
