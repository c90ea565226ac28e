# The download a Windows user gets: Pigmento-VERSION-win32.zip, holding the
# exe the tests ran on and README.txt (CRLF, as Notepad on older Windows
# needs), with SHA256SUMS beside it for the zip and the exe. Made by CPack:
#   cmake --build --preset win32 --target package
# The same bytes from every builder: each entry's times are the release
# commit's (SOURCE_DATE_EPOCH, project-config.cmake), and the zip's owners,
# order and times are made plain by Debian's strip-nondeterminism
# (package-made.cmake). The version is the exe's own, project(VERSION).
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${CMAKE_BINARY_DIR}/release/README.txt @ONLY NEWLINE_STYLE CRLF)
install(TARGETS Pigmento RUNTIME DESTINATION .
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(FILES ${CMAKE_BINARY_DIR}/release/README.txt DESTINATION .
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Pigmento)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Pigmento-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# The source tree the commit time is read from, and the exe SHA256SUMS names.
set(CPACK_PIGMENTO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PIGMENTO_EXE ${CMAKE_BINARY_DIR}/Pigmento.exe)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/project-config.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-made.cmake)
include(CPack)
