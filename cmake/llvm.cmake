# The one LLVM the system's clang belongs to (/usr/lib/llvm-N), whatever
# its version: Debian 12 has 14, Debian 13 19. Sets PIGMENTO_LLVM_DIR,
# unless it is given. tools/setup.sh installs that LLVM's tools.
if(NOT PIGMENTO_LLVM_DIR)
    find_program(_pigmento_clang NAMES clang REQUIRED)
    file(REAL_PATH ${_pigmento_clang} _pigmento_clang)
    get_filename_component(PIGMENTO_LLVM_DIR ${_pigmento_clang} DIRECTORY)
    get_filename_component(PIGMENTO_LLVM_DIR ${PIGMENTO_LLVM_DIR} DIRECTORY)
endif()
