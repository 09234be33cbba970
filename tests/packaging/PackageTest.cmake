# The Windows package as an integrator unpacks it: each file named in NAMES, and INTEGRATORS.txt
# with CR LF at every line end (Notepad of the oldest Windows shows a text with LF alone as one
# line), otherwise the page as the repository keeps it.
#   cmake -DPACKAGE=ZIP -DPAGE=packaging/INTEGRATORS.txt -DNAMES="A;B" -P PackageTest.cmake
string(RANDOM LENGTH 12 suffix)
set(unpacked ${CMAKE_CURRENT_BINARY_DIR}/package-test-${suffix})
file(MAKE_DIRECTORY ${unpacked})
file(ARCHIVE_EXTRACT INPUT ${PACKAGE} DESTINATION ${unpacked})

file(GLOB found RELATIVE ${unpacked} ${unpacked}/*)
list(SORT found)
set(wanted ${NAMES})
list(SORT wanted)
if(NOT found STREQUAL wanted)
    message(FATAL_ERROR "the package holds ${found}, not ${wanted}")
endif()

file(READ ${unpacked}/INTEGRATORS.txt shipped HEX)
file(READ ${PAGE} written HEX)
file(REMOVE_RECURSE ${unpacked})
# Each byte as two hex digits and a space, so that a pattern can only match whole bytes.
string(REGEX REPLACE "(..)" "\\1 " shipped "${shipped}")
string(REGEX REPLACE "(..)" "\\1 " written "${written}")
# Every LF follows a CR, and every CR stands before an LF.
string(REPLACE "0d 0a " "" without_line_ends "${shipped}")
string(REGEX MATCH "(^| )(0a|0d) " stray "${without_line_ends}")
if(stray)
    message(FATAL_ERROR "INTEGRATORS.txt has a line end that is not CR LF")
endif()
string(REGEX MATCHALL "0d 0a " line_ends "${shipped}")
list(LENGTH line_ends lines)
if(lines LESS 10)
    message(FATAL_ERROR "INTEGRATORS.txt has ${lines} lines")
endif()
# The shipped text is the page with LF turned into CR LF, nothing else.
string(REPLACE "0d 0a " "0a " shipped_lf "${shipped}")
if(NOT shipped_lf STREQUAL written)
    message(FATAL_ERROR "INTEGRATORS.txt in the package is not the page as written")
endif()
message(STATUS "INTEGRATORS.txt: ${lines} lines, each ending in CR LF")
