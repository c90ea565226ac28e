# Each planted fault of the catalogue is a ctest test, fault.NAME, of a
# tree of its own, the faults preset's: ctest --preset faults -N lists
# them, -R replays some, -L and -LE pick them by label, -j runs several at
# once. A fault runs in the box (tools/box.sh) as tools/replay-fault.sh,
# in a scratch copy of the checkout that CTest lends it from the pool the
# preset names (build/faults/tree/copies.json): RESOURCE_GROUPS give each
# running fault a copy of its own. CTest orders them by the costs it
# records itself.
#
# Labels: fault; wine, when a test it names is labelled wine in the host
# tree HOST (which must be configured first), else no-wine, so that one
# expression of labels can pick both kinds; wine10 (needs: wine10); and
# file:PATH for each file it edits, which .ci/run picks the newest
# commit's faults by. Faults of the Debian run share the lock debian-run:
# they watch one machine's Debian roots.
#   pigmento_fault_tests(CATALOGUE HOST)

# Jobs of each fault's builds and ctest runs, and the slots it takes of
# ctest's -j; and the copies a faults run may use at once. A copy mostly
# waits on Wine, so two jobs each keep the machine busy.
set(PIGMENTO_FAULT_JOBS 2)
set(PIGMENTO_FAULT_COPIES 8)

# A glob of the catalogue's (* for any run) as an anchored regular expression.
function(pigmento_glob_regex glob out)
    string(REGEX REPLACE "([][.+?^$()|\\{}])" "\\\\\\1" re "${glob}")
    string(REPLACE "*" ".*" re "${re}")
    set(${out} "^${re}$" PARENT_SCOPE)
endfunction()

function(pigmento_fault_tests catalogue host)
    if(NOT EXISTS ${host}/CTestTestfile.cmake)
        message(FATAL_ERROR "${host} is not configured: cmake --preset host first (its tests' labels "
                            "say which faults run Wine)")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${catalogue} ${host}/CTestTestfile.cmake)
    # The pool of scratch copies.
    set(copies "")
    math(EXPR last "${PIGMENTO_FAULT_COPIES} - 1")
    foreach(i RANGE ${last})
        list(APPEND copies "{\"id\": \"${i}\", \"slots\": 1}")
    endforeach()
    list(JOIN copies ", " copies)
    file(WRITE ${CMAKE_BINARY_DIR}/copies.json
         "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"copies\": [${copies}]}]}\n")

    # The host tree's tests that start a Wine session, as CTest has them.
    execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${host} -L "^wine$" --show-only=json-v1
                    OUTPUT_VARIABLE json RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "ctest could not list the tests of ${host}")
    endif()
    string(JSON count LENGTH "${json}" tests)
    set(wine_tests "")
    if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(i RANGE ${last})
            string(JSON test GET "${json}" tests ${i} name)
            list(APPEND wine_tests "${test}")
        endforeach()
    endif()

    # Only the fields a test needs; the catalogue's sed expressions may
    # hold what CMake takes for list syntax, so those characters go.
    file(READ ${catalogue} text)
    string(REGEX REPLACE "[][;\\]" "" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(names "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^fault: *([^ ]+)")
            set(name ${CMAKE_MATCH_1})
            if(name IN_LIST names)
                message(FATAL_ERROR "${catalogue}: the fault ${name} is named twice")
            endif()
            list(APPEND names ${name})
            set(files_${name} "")
            set(fails_${name} "")
            set(needs_${name} "")
        elseif(line MATCHES "^(edit|then): *([^ ]+)")
            list(APPEND files_${name} ${CMAKE_MATCH_2})
        elseif(line MATCHES "^fails: *(.*)$")
            string(REPLACE " " ";" fails_${name} "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^needs: *([^ ]+)")
            set(needs_${name} ${CMAKE_MATCH_1})
        endif()
    endforeach()

    foreach(name IN LISTS names)
        if(NOT files_${name} OR NOT fails_${name})
            message(FATAL_ERROR "${catalogue}: the fault ${name} needs an edit and the tests that fail")
        endif()
        set(labels fault)
        if(needs_${name} STREQUAL "wine10")
            list(APPEND labels wine10)
        endif()
        set(wine OFF)
        foreach(pattern IN LISTS fails_${name})
            pigmento_glob_regex("${pattern}" re)
            foreach(test IN LISTS wine_tests)
                if(test MATCHES "${re}")
                    set(wine ON)
                endif()
            endforeach()
        endforeach()
        # Cases under Wine meet more of the machine's moods, and get a try more.
        set(tries 2)
        if(wine)
            list(APPEND labels wine)
            set(tries 3)
        else()
            list(APPEND labels no-wine)
        endif()
        list(REMOVE_DUPLICATES files_${name})
        foreach(file IN LISTS files_${name})
            list(APPEND labels "file:${file}")
        endforeach()
        list(REMOVE_DUPLICATES labels)
        # Two builds (the fault's and the undoing's, each of every preset
        # after a CMake edit), and each named pattern's runs: its tries and
        # one untouched, each of at most 300 s.
        list(LENGTH fails_${name} patterns)
        set(build 300)
        foreach(file IN LISTS files_${name})
            if(file MATCHES "(^|/)CMakeLists.txt$|[.]cmake$|^CMakePresets.json$")
                set(build 900)
            endif()
        endforeach()
        math(EXPR timeout "2 * ${build} + (${tries} + 1) * 300 * ${patterns}")
        add_test(NAME fault.${name}
                 COMMAND bash ${PROJECT_SOURCE_DIR}/tools/box.sh -- bash ${PROJECT_SOURCE_DIR}/tools/replay-fault.sh ${name})
        set_tests_properties(fault.${name} PROPERTIES
            LABELS "${labels}" TIMEOUT ${timeout} SKIP_RETURN_CODE 77
            RESOURCE_GROUPS copies:1 PROCESSORS ${PIGMENTO_FAULT_JOBS}
            ENVIRONMENT "PIGMENTO_FAULT_TRIES=${tries};PIGMENTO_FAULT_NEEDS=${needs_${name}};CMAKE_BUILD_PARALLEL_LEVEL=${PIGMENTO_FAULT_JOBS};CTEST_PARALLEL_LEVEL=${PIGMENTO_FAULT_JOBS}")
        list(GET files_${name} 0 first)
        if(first STREQUAL "tools/test-debian.sh")
            set_tests_properties(fault.${name} PROPERTIES RESOURCE_LOCK debian-run)
        endif()
    endforeach()
endfunction()
