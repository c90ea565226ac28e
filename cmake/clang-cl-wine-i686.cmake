# Checks the project's MSVC branch on Linux: LLVM's MSVC-compatible driver
# (clang-cl, which CMake treats as MSVC), lld-link and llvm-rc, against the
# Windows headers and import libraries that Wine ships for building its own
# PE modules (Debian's libwine-dev:i386, unpacked by tools/setup.sh --msvc
# into build/wine-sdk). The exe this makes carries Wine's start-up code and
# uses msvcrt.dll: a check of the MSVC path, never a release.
#
# Everything particular to Wine's headers and libraries is here; the
# project's MSVC branch stays what Visual Studio needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)

if(NOT PIGMENTO_WINE_SDK)
    get_filename_component(PIGMENTO_WINE_SDK "${CMAKE_CURRENT_LIST_DIR}/../build/wine-sdk" ABSOLUTE)
endif()
# The compiler checks run in projects of their own and need the path too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PIGMENTO_WINE_SDK)
set(_wine_include ${PIGMENTO_WINE_SDK}/usr/include/wine/wine)
set(_wine_lib ${PIGMENTO_WINE_SDK}/usr/lib/i386-linux-gnu/wine/i386-windows)
if(NOT EXISTS ${_wine_include}/windows/windows.h OR NOT EXISTS ${_wine_lib}/libmsvcrt.a)
    message(FATAL_ERROR "Wine's PE headers and libraries are not in ${PIGMENTO_WINE_SDK}: "
                        "run tools/setup.sh --msvc")
endif()

# LLVM's tools, all from the one LLVM that the system's clang belongs to.
include(${CMAKE_CURRENT_LIST_DIR}/llvm.cmake)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PIGMENTO_LLVM_DIR)
set(_libcxx ${PIGMENTO_LLVM_DIR}/include/c++/v1)
if(NOT EXISTS ${_libcxx}/cstddef)
    message(FATAL_ERROR "libc++'s headers are not in ${_libcxx}: run tools/setup.sh --msvc")
endif()
set(_bin PATHS ${PIGMENTO_LLVM_DIR}/bin NO_DEFAULT_PATH REQUIRED)
find_program(CMAKE_C_COMPILER NAMES clang-cl ${_bin})
find_program(CMAKE_CXX_COMPILER NAMES clang-cl ${_bin})
find_program(CMAKE_LINKER NAMES lld-link ${_bin})
find_program(CMAKE_RC_COMPILER NAMES llvm-rc ${_bin})
find_program(CMAKE_MT NAMES llvm-mt ${_bin})
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET i686-pc-windows-msvc)

# libc++ for <cstddef> and <cstdint>, ahead of clang's own headers and of
# the C headers it wraps: newer clang-cl searches its own folder before any
# -imsvc one, so libc++ goes in as -isystem. Wine's msvcrt and Windows
# headers as the system's (-imsvc).
# Quoted: the flags reach a shell, and a checkout's path may hold a space.
set(_includes "\"/clang:-isystem${_libcxx}\" -imsvc \"${_wine_include}/msvcrt\" -imsvc \"${_wine_include}/windows\"")
# _MSVCR_VER=0: msvcrt's own _vsnprintf, not an inline over the UCRT's.
# Wine's winnt.h defines these eight inline under _MSC_VER on i386, where
# clang-cl has them as builtins: renamed, they do not clash.
set(_defines "-D_MSVCR_VER=0")
foreach(fn _InterlockedAnd64 _InterlockedCompareExchangePointer _InterlockedExchangeAdd64
           _InterlockedExchangePointer _InterlockedIncrement64 _InterlockedDecrement64
           _InterlockedOr64 _InterlockedXor64)
    string(APPEND _defines " -D${fn}=Wine${fn}")
endforeach()
# /WX: as a check, any warning of the branch's /W4 fails the build.
set(CMAKE_C_FLAGS_INIT "${_includes} ${_defines} /WX")
set(CMAKE_CXX_FLAGS_INIT "${_includes} ${_defines} /WX")
# The resource script is preprocessed with these, not the compiler's flags.
set(CMAKE_RC_FLAGS_INIT "-I \"${_wine_include}/windows\"")

# lld-link looks for NAME.lib; Wine names its import libraries libNAME.a.
# Those carry no SafeSEH marker, which the branch's /SAFESEH requires of
# every object it links, so the libraries of the DLLs that Pigmento calls
# are made anew with llvm-dlltool from the names Wine's libraries export.
# Each recipe (this file, the LLVM that makes them and the libraries they
# are made from, by content) has a folder of its own, named for it: made
# once, in a folder of the maker's that takes the name whole, and only
# read afterwards, so builds that share the SDK (a copy of the checkout
# that links to it, a second build at the same time) never remake or
# remove what another is linking with. The recipe holds no path the SDK is
# reached by, and the links within point inside the SDK.
file(SHA256 ${CMAKE_CURRENT_LIST_FILE} _recipe)
file(GLOB _archives RELATIVE ${_wine_lib} ${_wine_lib}/lib*.a)
list(SORT _archives)
foreach(a IN LISTS _archives)
    file(SHA256 ${_wine_lib}/${a} _hash)
    string(APPEND _recipe " ${a} ${_hash}")
endforeach()
string(SHA256 _recipe "${_recipe} ${PIGMENTO_LLVM_DIR}")
string(SUBSTRING ${_recipe} 0 16 _recipe)
set(_libs ${PIGMENTO_WINE_SDK}/msvc-lib/${_recipe})
if(NOT EXISTS ${_libs}/.made)
    string(RANDOM LENGTH 12 _maker)
    set(_new ${PIGMENTO_WINE_SDK}/msvc-lib/.new-${_recipe}-${_maker})
    file(REMOVE_RECURSE ${_new})
    file(MAKE_DIRECTORY ${_new})
    file(RELATIVE_PATH _to_wine_lib ${_libs} ${_wine_lib})
    foreach(a IN LISTS _archives)
        get_filename_component(n ${a} NAME_WE)
        string(REGEX REPLACE "^lib" "" n ${n})
        file(CREATE_LINK ${_to_wine_lib}/${a} ${_new}/${n}.lib SYMBOLIC)
    endforeach()
    foreach(dll kernel32 user32 gdi32 comdlg32 msvcrt)
        execute_process(COMMAND ${PIGMENTO_LLVM_DIR}/bin/llvm-nm ${_wine_lib}/lib${dll}.a
                        OUTPUT_VARIABLE _symbols COMMAND_ERROR_IS_FATAL ANY)
        # "__imp__GetPixel@12" is the import of GetPixel@12.
        string(REGEX MATCHALL " I __imp__[^\n]+" _imports "${_symbols}")
        list(TRANSFORM _imports REPLACE "^ I __imp__" "")
        list(REMOVE_DUPLICATES _imports)
        list(JOIN _imports "\n" _exports)
        file(WRITE ${_new}/${dll}.def "LIBRARY ${dll}.dll\nEXPORTS\n${_exports}\n")
        file(REMOVE ${_new}/${dll}.lib)
        execute_process(COMMAND ${PIGMENTO_LLVM_DIR}/bin/llvm-dlltool -m i386 -k -d ${_new}/${dll}.def
                                -l ${_new}/${dll}.lib COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    file(WRITE ${_new}/.made "${_recipe}\n")
    # Another maker of the same recipe may have been first: then its
    # folder stands (a rename never replaces a folder that holds files),
    # and this one goes.
    file(RENAME ${_new} ${_libs} RESULT _renamed)
    if(NOT _renamed STREQUAL "0")
        file(REMOVE_RECURSE ${_new})
    endif()
endif()
# No libcmt or UCRT: msvcrt.lib, import entries only, instead of every
# default library. What Visual Studio's static runtime would add for /GS
# and /guard:cf, the security cookie, the load configuration and the entry
# point, comes from a stand-in that only this check build links.
set(_link "\"/LIBPATH:${_libs}\" /NODEFAULTLIB msvcrt.lib")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_link}")
set(CMAKE_PROJECT_Pigmento_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../tests/msvc-check-runtime/crt.cmake)
# Without a runtime's start-up, CMake's compiler checks build libraries
# rather than programs.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH ${PIGMENTO_WINE_SDK})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
