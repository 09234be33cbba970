# Corvane.exe: a GUI-subsystem program with its native window, linked statically, for Windows 7
# SP1 and later.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE)
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)
target_compile_definitions(corvane_core PUBLIC LIBXML_STATIC)
target_link_libraries(corvane_core PUBLIC ws2_32 mswsock secur32 crypt32)

# Asio's headers from the build machine, without the rest of its system headers.
set(CORVANE_ASIO_INCLUDE ${CMAKE_BINARY_DIR}/asio-include)
file(MAKE_DIRECTORY ${CORVANE_ASIO_INCLUDE})
file(CREATE_LINK /usr/include/asio.hpp ${CORVANE_ASIO_INCLUDE}/asio.hpp SYMBOLIC)
file(CREATE_LINK /usr/include/asio ${CORVANE_ASIO_INCLUDE}/asio SYMBOLIC)
target_include_directories(corvane_core SYSTEM PUBLIC ${CORVANE_ASIO_INCLUDE})

add_executable(Corvane WIN32 src/CorvaneWin32.cpp src/window/FrmCorvaneWin32.cpp
                             src/window/WindowLayout.cpp src/resources/corvane.rc)
target_link_libraries(Corvane PRIVATE corvane_core comctl32)

# A sample caller in C: how a point-of-sale program starts Corvane.exe, waits for it and reads
# its result; shipped with its source. The end-to-end tests run it under Wine.
enable_language(C)
add_executable(caller packaging/examples/caller.c)

# The package for integrators: the program, the sample caller and a short text on how a
# point-of-sale program starts it, its files, END.TXT and the exit code, with the pictures of what
# a person sees after a failure. The text gets CR LF line ends, which every Notepad shows; the
# repository keeps it with LF.
set(CORVANE_PACKAGE ${CMAKE_BINARY_DIR}/corvane-${PROJECT_VERSION}-win64.zip)
configure_file(packaging/INTEGRATORS.txt ${CMAKE_BINARY_DIR}/INTEGRATORS.txt @ONLY
               NEWLINE_STYLE CRLF)
set(CORVANE_PACKAGE_FILES ${PROJECT_SOURCE_DIR}/packaging/examples/caller.c
                          ${PROJECT_SOURCE_DIR}/docs/corvane-windows-error-box.png
                          ${PROJECT_SOURCE_DIR}/docs/corvane-windows-window-kept-open.png)
set(CORVANE_PACKAGE_NAMES INTEGRATORS.txt caller.c corvane-windows-error-box.png
                          corvane-windows-window-kept-open.png)
add_custom_command(
    OUTPUT ${CORVANE_PACKAGE}
    COMMAND ${CMAKE_COMMAND} -E copy ${CORVANE_PACKAGE_FILES} ${CMAKE_BINARY_DIR}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${CORVANE_PACKAGE} --format=zip $<TARGET_FILE_NAME:Corvane>
            $<TARGET_FILE_NAME:caller> ${CORVANE_PACKAGE_NAMES}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS Corvane caller ${CORVANE_PACKAGE_FILES} ${CMAKE_BINARY_DIR}/INTEGRATORS.txt)
add_custom_target(package-windows ALL DEPENDS ${CORVANE_PACKAGE})
if(CORVANE_BENCH)
    add_executable(bench-floor-window-win32 WIN32 bench/FloorWindowWin32.cpp
                                             src/resources/corvane.rc)
    target_link_libraries(bench-floor-window-win32 PRIVATE comctl32)
    add_executable(bench-core-alone-win32 WIN32 bench/CoreAlone.cpp)
    target_link_libraries(bench-core-alone-win32 PRIVATE corvane_core)
endif()
