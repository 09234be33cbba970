# Corvane.exe: a GUI-subsystem program with its native window, linked statically, for Windows 7
# SP1 and later.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE)
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)
target_compile_definitions(corvane_core PUBLIC LIBXML_STATIC)
# Secur32 and Crypt32 are loaded by the first TLS transfer (src/query/SystemTlsWin32.cpp), not linked.
target_link_libraries(corvane_core PUBLIC ws2_32 mswsock)

# Asio's headers from the build machine, without the rest of its system headers.
set(CORVANE_ASIO_INCLUDE ${CMAKE_BINARY_DIR}/asio-include)
file(MAKE_DIRECTORY ${CORVANE_ASIO_INCLUDE})
file(CREATE_LINK /usr/include/asio.hpp ${CORVANE_ASIO_INCLUDE}/asio.hpp SYMBOLIC)
file(CREATE_LINK /usr/include/asio ${CORVANE_ASIO_INCLUDE}/asio SYMBOLIC)
target_include_directories(corvane_asio SYSTEM INTERFACE ${CORVANE_ASIO_INCLUDE})

# The native window, built once for the program and its tests.
add_library(corvane_window STATIC src/window/FrmCorvaneWin32.cpp src/window/WindowLayout.cpp)
target_link_libraries(corvane_window PUBLIC corvane_core comctl32 PRIVATE corvane_options)

add_executable(Corvane WIN32 src/CorvaneWin32.cpp src/resources/corvane.rc)
target_link_libraries(Corvane PRIVATE corvane_window corvane_options)

# The manifest names the processor the program is built for, as Windows expects of a program's
# own identity.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL x86_64)
    set(CORVANE_MANIFEST_PROCESSOR amd64)
else()
    set(CORVANE_MANIFEST_PROCESSOR x86)
endif()
configure_file(src/resources/corvane.manifest.in resources/corvane.manifest @ONLY)
set_source_files_properties(src/resources/corvane.rc PROPERTIES
                            INCLUDE_DIRECTORIES "${CMAKE_BINARY_DIR}/resources;${CMAKE_BINARY_DIR}/generated"
                            OBJECT_DEPENDS "${CMAKE_BINARY_DIR}/resources/corvane.manifest;${CMAKE_BINARY_DIR}/generated/CorvaneVersion.h")

# A sample caller in C: how a point-of-sale program starts Corvane.exe, waits for it and reads
# its result; shipped with its source. The end-to-end tests run it under Wine.
enable_language(C)
add_executable(caller packaging/examples/caller.c)
target_link_libraries(caller PRIVATE corvane_options)

# The package for integrators, made by the 64-bit build when it is given the 32-bit build's
# folder: both programs and both sample callers with their source (x86\ and x64\), and a short
# text on how a point-of-sale program starts it, its files, END.TXT and the exit code, with the
# pictures of what a person sees after a failure. The text gets CR LF line ends, which every
# Notepad shows; the repository keeps it with LF.
set(CORVANE_WIN32_BUILD "" CACHE PATH "The 32-bit build's folder, whose programs the package holds")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL x86_64 AND CORVANE_WIN32_BUILD)
    set(CORVANE_PACKAGE ${CMAKE_BINARY_DIR}/corvane-${PROJECT_VERSION}-windows.zip)
    set(CORVANE_PACKAGE_FOLDER ${CMAKE_BINARY_DIR}/package)
    configure_file(packaging/INTEGRATORS.txt ${CMAKE_BINARY_DIR}/INTEGRATORS.txt @ONLY
                   NEWLINE_STYLE CRLF)
    # The caller's source beside each Corvane.exe, where the page says it is, with CR LF too.
    configure_file(packaging/examples/caller.c ${CMAKE_BINARY_DIR}/package-source/caller.c @ONLY
                   NEWLINE_STYLE CRLF)
    set(CORVANE_PACKAGE_FILES ${CMAKE_BINARY_DIR}/INTEGRATORS.txt
                              ${PROJECT_SOURCE_DIR}/docs/corvane-windows-error-box.png
                              ${PROJECT_SOURCE_DIR}/docs/corvane-windows-window-kept-open.png)
    set(CORVANE_PACKAGE_CALLER ${CMAKE_BINARY_DIR}/package-source/caller.c)
    # Every file of the zip, folders with their files.
    set(CORVANE_PACKAGE_NAMES INTEGRATORS.txt corvane-windows-error-box.png
                              corvane-windows-window-kept-open.png x64/Corvane.exe x64/caller.exe
                              x64/caller.c x86/Corvane.exe x86/caller.exe x86/caller.c)
    set(CORVANE_WIN32_PROGRAMS ${CORVANE_WIN32_BUILD}/Corvane.exe ${CORVANE_WIN32_BUILD}/caller.exe)
    add_custom_command(
        OUTPUT ${CORVANE_PACKAGE}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${CORVANE_PACKAGE_FOLDER}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANE_PACKAGE_FOLDER}/x64
                ${CORVANE_PACKAGE_FOLDER}/x86
        COMMAND ${CMAKE_COMMAND} -E copy ${CORVANE_PACKAGE_FILES} ${CORVANE_PACKAGE_FOLDER}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Corvane> $<TARGET_FILE:caller>
                ${CORVANE_PACKAGE_CALLER} ${CORVANE_PACKAGE_FOLDER}/x64
        COMMAND ${CMAKE_COMMAND} -E copy ${CORVANE_WIN32_PROGRAMS} ${CORVANE_PACKAGE_CALLER}
                ${CORVANE_PACKAGE_FOLDER}/x86
        COMMAND ${CMAKE_COMMAND} -E chdir ${CORVANE_PACKAGE_FOLDER} ${CMAKE_COMMAND} -E tar cf
                ${CORVANE_PACKAGE} --format=zip ${CORVANE_PACKAGE_NAMES}
        DEPENDS Corvane caller ${CORVANE_PACKAGE_FILES} ${CORVANE_PACKAGE_CALLER}
                ${CORVANE_WIN32_PROGRAMS})
    add_custom_target(package-windows ALL DEPENDS ${CORVANE_PACKAGE})
endif()

if(CORVANE_BENCH)
    add_executable(bench-floor-window-win32 WIN32 bench/FloorWindowWin32.cpp
                                             src/resources/corvane.rc)
    target_link_libraries(bench-floor-window-win32 PRIVATE comctl32 ws2_32 corvane_options)
    add_executable(bench-core-alone-win32 WIN32 bench/CoreAlone.cpp)
    target_link_libraries(bench-core-alone-win32 PRIVATE corvane_core corvane_options)
endif()
