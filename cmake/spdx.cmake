# SPDX-License-Identifier: GPL-3.0-or-later
# Which files of the tree are source and so carry a licence line, and how
# each kind writes it. Shared by the check (tests/licence) and the command that
# adds missing lines (cmake -P cmake/add_spdx.cmake), so that both agree.
#
# Source: what we write by hand and that has a comment syntax: C++, CMake,
# shell, Python, the sanitizers' suppressions, the menu entry, the MIME
# package, AppStream, the SVGs, the manual pages, the README and the Debian
# packaging that allows comments. Not source: the learner's usage notes
# (使用说明.txt, shown verbatim in the help window, whose first line a
# licence tag would take), the licence texts and changelogs (no comment
# syntax), the scores the tests read (made by make_pieces.py), pictures, and
# the build folders.

# One row per kind: "<style>|<regex on the path relative to the top>".
# Styles: cpp (first line), hash (after a #! line), xml (after <?xml ...?>),
# roff (.\" first line), html (<!-- --> first line).
set(QV_SPDX_KINDS
    "cpp|\\.(cpp|h|h\\.in)$"
    "hash|(^|/)CMakeLists\\.txt$"
    "hash|\\.(cmake|sh|py|supp|desktop)$"
    "hash|^(build\\.sh|\\.ci/run|\\.gitignore|\\.clang-format)$"
    "hash|^debian/(rules|control|watch|[^/]*lintian-overrides|source/lintian-overrides|tests/control)$"
    "xml|\\.(xml|xml\\.in|svg)$"
    "roff|\\.[1-9]$"
    "html|\\.md$")

# The folders searched below the top (and the files at the top itself);
# build*/ and .git are never searched.
set(QV_SPDX_FOLDERS src tests bench cmake data debian .ci)

# The licence of a file: the AppStream metadata is free of conditions, as
# AppStream asks of it (metadata_license); everything else is the program's.
function(qv_spdx_licence path out)
  if(path MATCHES "\\.metainfo\\.xml(\\.in)?$")
    set(${out} "CC0-1.0" PARENT_SCOPE)
  else()
    set(${out} "GPL-3.0-or-later" PARENT_SCOPE)
  endif()
endfunction()

# qv_spdx_sources(<top> <out>): "<style>|<relative path>" for every source file.
function(qv_spdx_sources top out)
  file(GLOB candidates LIST_DIRECTORIES false RELATIVE ${top} ${top}/* ${top}/.*)
  foreach(folder IN LISTS QV_SPDX_FOLDERS)
    if(IS_DIRECTORY ${top}/${folder})
      file(GLOB_RECURSE below LIST_DIRECTORIES false RELATIVE ${top} ${top}/${folder}/*)
      list(APPEND candidates ${below})
    endif()
  endforeach()
  set(found)
  foreach(path IN LISTS candidates)
    foreach(kind IN LISTS QV_SPDX_KINDS)
      qv_spdx_split("${kind}" style pattern)
      if(path MATCHES "${pattern}")
        list(APPEND found "${style}|${path}")
        break()
      endif()
    endforeach()
  endforeach()
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# qv_spdx_line(<style> <licence> <out>): the line as the style writes it.
function(qv_spdx_line style licence out)
  set(tag "SPDX-License-Identifier: ${licence}")
  if(style STREQUAL "cpp")
    set(line "// ${tag}")
  elseif(style STREQUAL "hash")
    set(line "# ${tag}")
  elseif(style STREQUAL "roff")
    set(line ".\\\" ${tag}")
  else()
    set(line "<!-- ${tag} -->")
  endif()
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

# qv_spdx_lead(<style> <first line> <out>): whether the first line must stay
# first (a #! line, an XML declaration), so that the licence line goes second.
function(qv_spdx_lead style first out)
  if((style STREQUAL "hash" AND first MATCHES "^#!") OR (style STREQUAL "xml" AND first MATCHES "^<\\?xml"))
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# qv_spdx_has(<top> <style|path> <out>): whether the file carries its line
# where it belongs (first, or second after a line that must stay first).
function(qv_spdx_has top entry out)
  qv_spdx_split("${entry}" style path)
  qv_spdx_licence(${path} licence)
  qv_spdx_line(${style} ${licence} line)
  file(READ ${top}/${path} head LIMIT 4096)
  qv_spdx_first_line("${head}" first rest)
  qv_spdx_lead(${style} "${first}" lead)
  if(lead)
    qv_spdx_first_line("${rest}" first rest)
  endif()
  if(first STREQUAL line)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# qv_spdx_first_line(<text> <first> <rest>): the text up to its first line
# end (a CR before it dropped) and what follows.
function(qv_spdx_first_line text first rest)
  string(FIND "${text}" "\n" at)
  if(at EQUAL -1)
    set(line "${text}")
    set(after "")
  else()
    string(SUBSTRING "${text}" 0 ${at} line)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${text}" ${at} -1 after)
  endif()
  string(REGEX REPLACE "\r$" "" line "${line}")
  set(${first} "${line}" PARENT_SCOPE)
  set(${rest} "${after}" PARENT_SCOPE)
endfunction()

# qv_spdx_split(<style|path> <style> <path>)
function(qv_spdx_split entry style path)
  string(FIND "${entry}" "|" at)
  string(SUBSTRING "${entry}" 0 ${at} s)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${entry}" ${at} -1 p)
  set(${style} "${s}" PARENT_SCOPE)
  set(${path} "${p}" PARENT_SCOPE)
endfunction()
