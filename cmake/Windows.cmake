# Corvane.exe: a GUI-subsystem program with its native window, linked statically, for Windows 7
# SP1 and later.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE)
add_link_options(-static -static-libgcc -static-libstdc++)
target_compile_definitions(corvane_core PUBLIC LIBXML_STATIC)
target_link_libraries(corvane_core PUBLIC ws2_32 mswsock)

# Asio's headers from the build machine, without the rest of its system headers.
set(CORVANE_ASIO_INCLUDE ${CMAKE_BINARY_DIR}/asio-include)
file(MAKE_DIRECTORY ${CORVANE_ASIO_INCLUDE})
file(CREATE_LINK /usr/include/asio.hpp ${CORVANE_ASIO_INCLUDE}/asio.hpp SYMBOLIC)
file(CREATE_LINK /usr/include/asio ${CORVANE_ASIO_INCLUDE}/asio SYMBOLIC)
target_include_directories(corvane_core SYSTEM PUBLIC ${CORVANE_ASIO_INCLUDE})

add_executable(Corvane WIN32 src/CorvaneWin32.cpp src/FrmCorvaneWin32.cpp
                             src/resources/corvane.rc)
target_link_libraries(Corvane PRIVATE corvane_core comctl32)
