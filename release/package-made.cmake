# Run by cpack once the zip is made (CPACK_POST_BUILD_SCRIPTS), before it
# is copied out of cpack's own folder into the package folder: its
# entries' owners, times and order made plain by strip-nondeterminism,
# then SHA256SUMS in the package folder, in sha256sum's format, for the
# zip and the exe it holds.
find_program(strip_nondeterminism strip-nondeterminism)
if(NOT strip_nondeterminism)
    message(WARNING "strip-nondeterminism is missing (Debian's package of that name; tools/setup.sh installs "
                    "it): the zip is whole, but it carries this builder's user, so another builder's differs")
endif()
set(sums "")
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
    if(strip_nondeterminism)
        execute_process(COMMAND ${strip_nondeterminism} --type zip --timestamp $ENV{SOURCE_DATE_EPOCH} ${zip}
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "strip-nondeterminism could not make ${zip} plain")
        endif()
    endif()
    get_filename_component(name ${zip} NAME)
    file(SHA256 ${zip} hash)
    string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(SHA256 ${CPACK_PIGMENTO_EXE} hash)
string(APPEND sums "${hash}  Pigmento.exe\n")
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
message(STATUS "SHA256SUMS: ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
