# Builds the presets named in PRESETS (a list), in order, from the source
# tree SOURCE: a preset's tree is configured first if it has never been (or
# afresh, below), and then built by its own preset, with its own toolchain. The
# host tree runs this at every build, so that one build there brings the
# programs its tests run up to date.
#   cmake -DSOURCE=DIR "-DPRESETS=win32;msvc-check" -P build-preset.cmake
# The make that runs this was given a job count (cmake --build -j N, or
# CMAKE_BUILD_PARALLEL_LEVEL, which CMake turns into -jN), and says it in
# MAKEFLAGS: each preset's build takes the same count, before its preset's
# own. The host tree's other targets wait for this one (tests/CMakeLists.txt),
# so that N compilers at most run at once. Its jobserver reaches no one
# here: a make given -jN leaves it anyway.
set(jobs "")
if("$ENV{MAKEFLAGS}" MATCHES "(^| )-j([0-9]+)( |$)")
    set(jobs --parallel ${CMAKE_MATCH_2})
endif()
unset(ENV{MAKEFLAGS})
unset(ENV{MFLAGS})
unset(ENV{MAKELEVEL})
foreach(preset IN LISTS PRESETS)
    # A tree whose toolchain, or a file beside it that it reads, changed
    # since it was configured is configured afresh: the flags a toolchain
    # sets are cached, and the edit would not reach them otherwise.
    set(cache "${SOURCE}/build/${preset}/CMakeCache.txt")
    # Each tree answers CMake's file API with its code model, which the
    # tests read its targets' flags from (tests/artefact/msvc_flags.sh): a
    # query that every generation of the tree then answers.
    set(query "${SOURCE}/build/${preset}/.cmake/api/v1/query/codemodel-v2")
    set(configure "")
    if(NOT EXISTS "${cache}" OR NOT EXISTS "${query}")
        file(WRITE "${query}" "")
        set(configure --preset ${preset})
    else()
        file(STRINGS "${cache}" toolchain REGEX "^CMAKE_TOOLCHAIN_FILE:[A-Z]*=")
        string(REGEX REPLACE "^[^=]*=" "" toolchain "${toolchain}")
        if(toolchain)
            get_filename_component(toolchain_dir "${toolchain}" DIRECTORY)
            file(GLOB read "${toolchain_dir}/*.cmake")
            foreach(file IN LISTS read)
                if(NOT "${cache}" IS_NEWER_THAN "${file}")
                    set(configure --preset ${preset} --fresh)
                endif()
            endforeach()
        endif()
    endif()
    if(configure)
        execute_process(COMMAND "${CMAKE_COMMAND}" ${configure}
                        WORKING_DIRECTORY "${SOURCE}" RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "the ${preset} tree could not be configured (above). "
                                "Once its cause is mended, build the host preset again.")
        endif()
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" --build --preset ${preset} ${jobs}
                    WORKING_DIRECTORY "${SOURCE}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the ${preset} build failed (above): its exes, the e2e cases' driver among "
                            "them, may be missing or old. Once its cause is mended, build the host preset again.")
    endif()
endforeach()
