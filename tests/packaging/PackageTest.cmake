# The Windows package as an integrator unpacks it: each file named in NAMES (a folder's files as
# FOLDER/NAME) and nothing else, each named in the page too (with Windows' backslash); the page
# and the caller's source beside each Corvane.exe with CR LF at every line end (Notepad of the
# oldest Windows shows a text with LF alone as one line), otherwise as the repository keeps them.
# Both programs import only functions of the list IMPORTS. The zip's name and the page's title
# name VERSION.
#   cmake -DPACKAGE=ZIP -DVERSION=1.0.0 -DPAGE=packaging/INTEGRATORS.txt
#         -DCALLER=packaging/examples/caller.c
#         -DNAMES="A;B/C" -DOBJDUMP=objdump -DIMPORTS=Imports.txt -P PackageTest.cmake
cmake_policy(SET CMP0057 NEW)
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
# One version: the zip's name and the page's title name the build's.
get_filename_component(package_name ${PACKAGE} NAME)
if(NOT package_name STREQUAL "corvane-${VERSION}-windows.zip")
    file(REMOVE_RECURSE ${unpacked})
    message(FATAL_ERROR "the package is named ${package_name}, not for version ${VERSION}")
endif()
if(NOT page MATCHES "^Corvane ${VERSION} for Windows")
    file(REMOVE_RECURSE ${unpacked})
    message(FATAL_ERROR "the page's title does not name version ${VERSION}")
endif()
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

# Both programs import only from the list of functions checked to be in Windows Vista or older.
file(STRINGS ${IMPORTS} allowed REGEX "^[^#]")
foreach(kind x86 x64)
    execute_process(COMMAND ${OBJDUMP} -p ${unpacked}/${kind}/Corvane.exe
                    OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${OBJDUMP} cannot read ${kind}/Corvane.exe")
    endif()
    string(REGEX REPLACE "\n" ";" header_lines "${headers}")
    set(dll "")
    set(imports 0)
    foreach(line IN LISTS header_lines)
        if(line MATCHES "DLL Name: (.+)$")
            string(TOUPPER "${CMAKE_MATCH_1}" dll)
        elseif(dll AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +([A-Za-z_][A-Za-z0-9_]*)$")
            math(EXPR imports "${imports} + 1")
            if(NOT "${dll} ${CMAKE_MATCH_1}" IN_LIST allowed)
                message(FATAL_ERROR "${kind}/Corvane.exe imports ${dll} ${CMAKE_MATCH_1}, not in ${IMPORTS}")
            endif()
        elseif(line MATCHES "^The Export|^PE File Base Relocations")
            set(dll "")
        endif()
    endforeach()
    if(imports LESS 100)
        message(FATAL_ERROR "${kind}/Corvane.exe: only ${imports} imports read")
    endif()
    message(STATUS "${kind}/Corvane.exe: ${imports} imports, each in ${IMPORTS}")
endforeach()
file(REMOVE_RECURSE ${unpacked})
