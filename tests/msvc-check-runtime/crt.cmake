# Included by cmake/clang-cl-wine-i686.cmake right after project(): once the
# project's targets exist, gives Pigmento the stand-in for Visual Studio's
# runtime (crt.cpp). The stand-in itself is built without /GS, since it sets
# the cookie that /GS checks.
function(_pigmento_wine_sdk_crt)
    set(crt ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/crt.cpp)
    target_sources(Pigmento PRIVATE ${crt})
    set_source_files_properties(${crt} PROPERTIES COMPILE_OPTIONS "/GS-")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _pigmento_wine_sdk_crt)
