# The Linux program, its Qt window module, the sample server, fuzz targets and benchmarks.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

# The Qt window, built once: into a static library for its tests, and into the module that the
# program loads from its own folder when a person must see something.
add_library(corvane_window_objects OBJECT src/window/FrmCorvane.cpp src/window/ReportListModel.cpp
                                          src/window/WindowLayout.cpp src/resources/corvane.qrc)
set_target_properties(corvane_window_objects PROPERTIES AUTOMOC ON AUTORCC ON
                                                        POSITION_INDEPENDENT_CODE ON)
target_include_directories(corvane_window_objects PUBLIC src)
target_link_libraries(corvane_window_objects PUBLIC Qt6::Widgets LibXml2::LibXml2
                                             PRIVATE corvane_options)

add_library(corvane_window STATIC)
target_link_libraries(corvane_window PUBLIC corvane_window_objects corvane_core)

# OpenSSL's TLS stream, built once: into a static library for the tests that run the HTTP client
# in their own process, and into the module that the program loads only for a run with TLS on.
# A cache from the days OpenSSL was linked static names its archives: look for the shared libraries.
foreach(library OPENSSL_SSL_LIBRARY OPENSSL_CRYPTO_LIBRARY)
    if(${library} MATCHES "\\.a$")
        unset(${library} CACHE)
    endif()
endforeach()
find_package(OpenSSL REQUIRED)
add_library(corvane_tls_objects OBJECT src/query/TlsStreamOpenSsl.cpp
                                       src/query/CertificateFactsOpenSsl.cpp src/query/TlsVerdict.cpp
                                       src/query/DnsNameMatch.cpp)
set_target_properties(corvane_tls_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(corvane_tls_objects PUBLIC src)
target_link_libraries(corvane_tls_objects PUBLIC OpenSSL::SSL corvane_asio PRIVATE corvane_options)

add_library(corvane_tls STATIC)
target_link_libraries(corvane_tls PUBLIC corvane_tls_objects)

# Modules loaded from beside the program's own file, and TLS reached that way, each compiled once
# for the program, its tests and its benchmark (objects: the program takes its core whole).
add_library(corvane_module_loader OBJECT src/platform/ModuleLoaderPosix.cpp)
target_include_directories(corvane_module_loader PUBLIC src)
target_link_libraries(corvane_module_loader PUBLIC ${CMAKE_DL_LIBS} PRIVATE corvane_options)
add_library(corvane_tls_on_demand OBJECT src/query/TlsOnDemand.cpp)
target_include_directories(corvane_tls_on_demand PUBLIC src)
target_link_libraries(corvane_tls_on_demand PRIVATE corvane_asio corvane_options)

# The program links neither the toolkit nor OpenSSL; each is a module beside it, loaded from there
# only when a run needs it.
add_executable(Corvane src/Corvane.cpp src/window/WindowOnDemand.cpp)
target_link_libraries(Corvane PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,corvane_core>"
                                      corvane_module_loader corvane_tls_on_demand corvane_options)
set_target_properties(Corvane PROPERTIES ENABLE_EXPORTS ON)
# The program exports its core to the module, not the libraries linked into it: a library the
# toolkit loads finds its own symbols. Relative relocations packed: less for the loader to read.
target_link_options(Corvane PRIVATE -Wl,--exclude-libs,libxml2.a -Wl,-z,pack-relative-relocs)

add_library(CorvaneWindow MODULE src/window/WindowModule.cpp)
target_link_libraries(CorvaneWindow PRIVATE corvane_window_objects corvane_options)
set_target_properties(CorvaneWindow PROPERTIES PREFIX "lib" CXX_VISIBILITY_PRESET hidden)
add_dependencies(Corvane CorvaneWindow)

# OpenSSL from the system's shared libraries: its security updates reach the module without a
# rebuild.
add_library(CorvaneTls MODULE src/query/TlsModule.cpp)
target_link_libraries(CorvaneTls PRIVATE corvane_tls_objects corvane_options)
set_target_properties(CorvaneTls PROPERTIES PREFIX "lib" CXX_VISIBILITY_PRESET hidden)
add_dependencies(Corvane CorvaneTls)

# Installed as the program's folder: the modules beside the program, where it loads them from.
install(TARGETS Corvane CorvaneWindow CorvaneTls RUNTIME DESTINATION . LIBRARY DESTINATION .)

add_subdirectory(tools)

if(CORVANE_FUZZ)
    add_subdirectory(tests/fuzz)
endif()
if(CORVANE_BENCH)
    add_subdirectory(bench)
endif()
