# The Windows package as an integrator unpacks it: each file named in NAMES (a folder's files as
# FOLDER/NAME) and nothing else, each named in the page too (with Windows' backslash); the page
# and the caller's source beside each Corvane.exe with CR LF at every line end (Notepad of the
# oldest Windows shows a text with LF alone as one line), otherwise as the repository keeps them.
#   cmake -DPACKAGE=ZIP -DPAGE=packaging/INTEGRATORS.txt -DCALLER=packaging/examples/caller.c
#         -DNAMES="A;B/C" -P PackageTest.cmake
string(RANDOM LENGTH 12 suffix)
set(unpacked ${CMAKE_CURRENT_BINARY_DIR}/package-test-${suffix})
file(MAKE_DIRECTORY ${unpacked})
file(ARCHIVE_EXTRACT INPUT ${PACKAGE} DESTINATION ${unpacked})

file(GLOB_RECURSE found RELATIVE ${unpacked} ${unpacked}/*)
list(SORT found)
set(wanted ${NAMES})
list(SORT wanted)
if(NOT found STREQUAL wanted)
    file(REMOVE_RECURSE ${unpacked})
    message(FATAL_ERROR "the package holds ${found}, not ${wanted}")
endif()

file(READ ${PAGE} page)
foreach(name IN LISTS wanted)
    string(REPLACE "/" "\\" windows_name "${name}")
    string(FIND "${page}" "${windows_name}" at)
    if(at EQUAL -1)
        file(REMOVE_RECURSE ${unpacked})
        message(FATAL_ERROR "the page does not name ${windows_name}")
    endif()
endforeach()

# The shipped text is the source with LF turned into CR LF, nothing else.
function(check_shipped_text shipped_name source)
    file(READ ${unpacked}/${shipped_name} shipped HEX)
    file(READ ${source} written HEX)
    # Each byte as two hex digits and a space, so that a pattern can only match whole bytes.
    string(REGEX REPLACE "(..)" "\\1 " shipped "${shipped}")
    string(REGEX REPLACE "(..)" "\\1 " written "${written}")
    # Every LF follows a CR, and every CR stands before an LF.
    string(REPLACE "0d 0a " "" without_line_ends "${shipped}")
    string(REGEX MATCH "(^| )(0a|0d) " stray "${without_line_ends}")
    if(stray)
        message(FATAL_ERROR "${shipped_name} has a line end that is not CR LF")
    endif()
    string(REGEX MATCHALL "0d 0a " line_ends "${shipped}")
    list(LENGTH line_ends lines)
    if(lines LESS 10)
        message(FATAL_ERROR "${shipped_name} has ${lines} lines")
    endif()
    string(REPLACE "0d 0a " "0a " shipped_lf "${shipped}")
    if(NOT shipped_lf STREQUAL written)
        message(FATAL_ERROR "${shipped_name} in the package is not ${source} as written")
    endif()
    message(STATUS "${shipped_name}: ${lines} lines, each ending in CR LF")
endfunction()

check_shipped_text(INTEGRATORS.txt ${PAGE})
check_shipped_text(x86/caller.c ${CALLER})
check_shipped_text(x64/caller.c ${CALLER})
file(REMOVE_RECURSE ${unpacked})
