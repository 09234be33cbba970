# Corvane.exe for 32-bit Windows; its test programs run under the 32-bit Wine of scripts/wine32.sh.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINE=${CMAKE_CURRENT_LIST_DIR}/../scripts/wine32.sh
                                  ${CMAKE_CROSSCOMPILING_EMULATOR})
