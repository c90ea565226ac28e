# Builds the presets named in PRESETS (a list), in order, from the source
# tree SOURCE: a preset's tree is configured first if it has never been, and
# then built by its own preset, with its own toolchain and job count. The
# host tree runs this at every build, so that one build there brings the
# programs its tests run up to date.
#   cmake -DSOURCE=DIR "-DPRESETS=win32;msvc-check" -P build-preset.cmake
# A make that runs this passes its jobserver in MAKEFLAGS to no one here:
# each preset's build keeps the job count its preset gives it.
unset(ENV{MAKEFLAGS})
unset(ENV{MFLAGS})
unset(ENV{MAKELEVEL})
foreach(preset IN LISTS PRESETS)
    if(NOT EXISTS "${SOURCE}/build/${preset}/CMakeCache.txt")
        execute_process(COMMAND "${CMAKE_COMMAND}" --preset ${preset}
                        WORKING_DIRECTORY "${SOURCE}" RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "the ${preset} tree could not be configured (above). "
                                "Once its cause is mended, build the host preset again.")
        endif()
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" --build --preset ${preset}
                    WORKING_DIRECTORY "${SOURCE}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the ${preset} build failed (above): its exes, the e2e cases' driver among "
                            "them, may be missing or old. Once its cause is mended, build the host preset again.")
    endif()
endforeach()
