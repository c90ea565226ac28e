# One ctest test a case of cases.def, a layout and a build, each on its own
# display with its own Wine server: the pointer and the screen are what
# they test, and each case has both to itself. Cases run side by side in
# slots, ctest's resource "e2e", each slot with a prefix of its own per
# layout (tools/wine-session.sh); `ctest --preset host` reads the slots
# from e2e-slots.json, written here.
# A layout (96 or 144 DPI, or dual: two monitors) has a Wine prefix of its
# own, made once by its prepare test.
get_filename_component(PIGMENTO_BUILD_DIR ${PIGMENTO_EXE} DIRECTORY)
set(PIGMENTO_DRIVER "${PIGMENTO_BUILD_DIR}/pigmento-driver.exe")
set(PIGMENTO_UNAWARE_EXE "${PIGMENTO_BUILD_DIR}/pigmento-unaware.exe")

# Wine 10 and later scale a program that declares no DPI awareness, as
# Windows does; Wine 8 treats every program as aware. manifest-effect runs
# under both and is told which to expect, so that a wrong guess here fails
# it rather than hiding it.
execute_process(COMMAND wine --version OUTPUT_VARIABLE E2E_WINE_VERSION ERROR_QUIET
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT E2E_WINE_VERSION MATCHES "^wine-([0-9]+)")
    message(FATAL_ERROR "e2e: cannot tell Wine's version from \"${E2E_WINE_VERSION}\"")
endif()
set(E2E_WINE_SCALES 0)
if(CMAKE_MATCH_1 GREATER_EQUAL 10)
    set(E2E_WINE_SCALES 1)
endif()
set(E2E_RUN ${CMAKE_CURRENT_LIST_DIR}/run.sh)

# As many slots as the cores this configure may use (nproc, which follows
# taskset), and at most one for each 2 GiB of memory; PIGMENTO_E2E_SLOTS
# sets the count instead.
if(DEFINED ENV{PIGMENTO_E2E_SLOTS})
    set(E2E_SLOTS $ENV{PIGMENTO_E2E_SLOTS})
    if(NOT E2E_SLOTS MATCHES "^[1-9][0-9]*$")
        message(FATAL_ERROR "PIGMENTO_E2E_SLOTS=\"${E2E_SLOTS}\": want a whole number from 1")
    endif()
else()
    execute_process(COMMAND nproc OUTPUT_VARIABLE E2E_SLOTS OUTPUT_STRIP_TRAILING_WHITESPACE)
    cmake_host_system_information(RESULT E2E_MEMORY_MIB QUERY TOTAL_PHYSICAL_MEMORY)
    math(EXPR E2E_BY_MEMORY "${E2E_MEMORY_MIB} / 2048")
    if(E2E_BY_MEMORY LESS E2E_SLOTS)
        set(E2E_SLOTS ${E2E_BY_MEMORY})
    endif()
    if(E2E_SLOTS LESS 1)
        set(E2E_SLOTS 1)
    endif()
endif()
set(E2E_SLOT_LIST "")
math(EXPR E2E_LAST_SLOT "${E2E_SLOTS} - 1")
foreach(slot RANGE ${E2E_LAST_SLOT})
    list(APPEND E2E_SLOT_LIST "{ \"id\": \"${slot}\", \"slots\": 1 }")
endforeach()
list(JOIN E2E_SLOT_LIST ",\n      " E2E_SLOT_JSON)
file(WRITE ${CMAKE_BINARY_DIR}/e2e-slots.json
     "{\n  \"version\": { \"major\": 1, \"minor\": 0 },\n  \"local\": [ { \"e2e\": [\n      ${E2E_SLOT_JSON}\n  ] } ]\n}\n")
message(STATUS "e2e: ${E2E_SLOTS} slots")

# One ctest run of this build at a time: every test that shares the
# build's prefixes or files needs the fixture one-run, whose set-up refuses
# a second run and whose clean-up clears what killed runs left.
set(E2E_ONE_RUN ${CMAKE_CURRENT_LIST_DIR}/one_run.sh)
add_test(NAME one-run.begin COMMAND bash ${E2E_ONE_RUN} begin ${CMAKE_BINARY_DIR})
add_test(NAME one-run.end COMMAND bash ${E2E_ONE_RUN} end ${CMAKE_BINARY_DIR})
set_tests_properties(one-run.begin PROPERTIES FIXTURES_SETUP one-run TIMEOUT 60)
set_tests_properties(one-run.end PROPERTIES FIXTURES_CLEANUP one-run TIMEOUT 60)
add_test(NAME one-run.second-ctest-refused COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/second_ctest.sh ${CMAKE_BINARY_DIR})
add_test(NAME one-run.sweep-clears-leftovers COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sweep.sh)
set_tests_properties(one-run.second-ctest-refused one-run.sweep-clears-leftovers PROPERTIES
    FIXTURES_REQUIRED one-run TIMEOUT 60)

# A case runs at each of its layouts with each of its builds: one ctest
# test for each pair, e2e.[BUILD.][LAYOUT.]CASE, where the MinGW build and
# the 96 DPI layout go without a word. Every case is told of the copy that
# declares no DPI awareness, and whether this Wine scales it.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/cases.def E2E_LINES REGEX "^E2E_CASE\\(")
set(E2E_LAYOUTS "")
foreach(line IN LISTS E2E_LINES)
    if(NOT line MATCHES "^E2E_CASE\\(\"([a-z0-9-]+)\", *[A-Za-z0-9_]+, *([a-z0-9 ]+), *([a-z0-9 ]+)\\)")
        message(FATAL_ERROR "cases.def: cannot read \"${line}\": want E2E_CASE(\"name\", Function, layouts, builds)")
    endif()
    set(case ${CMAKE_MATCH_1})
    separate_arguments(layouts UNIX_COMMAND "${CMAKE_MATCH_2}")
    separate_arguments(builds UNIX_COMMAND "${CMAKE_MATCH_3}")
    foreach(build IN LISTS builds)
        if(build STREQUAL "mingw")
            set(exe ${PIGMENTO_EXE})
            set(prefix e2e.)
        elseif(build STREQUAL "msvc")
            set(exe ${PIGMENTO_MSVC_EXE})
            set(prefix e2e.msvc.)
        else()
            message(FATAL_ERROR "cases.def: case ${case} is built by \"${build}\": mingw or msvc")
        endif()
        foreach(layout IN LISTS layouts)
            if(layout STREQUAL "96")
                set(name ${prefix}${case})
            elseif(layout MATCHES "^[0-9]+$")
                set(name ${prefix}dpi${layout}.${case})
            elseif(layout STREQUAL "dual")
                set(name ${prefix}dual.${case})
            else()
                message(FATAL_ERROR "cases.def: case ${case} runs at \"${layout}\": a DPI or dual")
            endif()
            if(NOT layout IN_LIST E2E_LAYOUTS)
                list(APPEND E2E_LAYOUTS ${layout})
                add_test(NAME e2e.prepare-wine-${layout} COMMAND bash ${E2E_RUN} --layout ${layout} prepare)
                set_tests_properties(e2e.prepare-wine-${layout} PROPERTIES
                    FIXTURES_SETUP wine-${layout} FIXTURES_REQUIRED one-run TIMEOUT 300)
            endif()
            add_test(NAME ${name} COMMAND bash ${E2E_RUN} --layout ${layout} ${exe} ${PIGMENTO_DRIVER} ${case})
            # The soaks are the longest: started first, they do not end last alone.
            set(cost 1)
            if(case MATCHES "soak")
                set(cost 100)
            endif()
            set_tests_properties(${name} PROPERTIES
                FIXTURES_REQUIRED "wine-${layout};one-run" RESOURCE_GROUPS e2e:1 COST ${cost} TIMEOUT 300
                ENVIRONMENT "PIGMENTO_E2E_UNAWARE_EXE=${PIGMENTO_UNAWARE_EXE};PIGMENTO_E2E_WINE_SCALES=${E2E_WINE_SCALES}")
        endforeach()
    endforeach()
endforeach()

# The harness proven to fail what it must: each case of selftest.def, made
# to misbehave, must fail its test; so must a case the driver does not
# know, a driver older than cases.def, one that is missing and an exe cut
# short, each saying so.
#
# e2e_must_fail(NAME EXE DRIVER CASE SAYS [FIXTURE]): e2e.selftest.NAME must
# fail (WILL_FAIL), and e2e.selftest.NAME.says must find SAYS in its output
# (PASS_REGULAR_EXPRESSION, which ignores the status: hence two tests). The
# second runs after the first, not beside it: the two would share the
# case's picture. A hang's deadline is 10 s; ctest's, well past it, would
# be a hang of run.sh itself.
function(e2e_must_fail name exe driver case says)
    # A ; would make the expression a list, any one of whose parts passes.
    if(says MATCHES ";")
        message(FATAL_ERROR "e2e.selftest.${name}: what it says holds a ;, which ctest reads as \"or\"")
    endif()
    set(fixtures "${ARGN};wine-96;one-run")
    foreach(test e2e.selftest.${name} e2e.selftest.${name}.says)
        add_test(NAME ${test} COMMAND bash ${E2E_RUN} ${exe} ${driver} ${case})
        set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED "${fixtures}" RESOURCE_GROUPS e2e:1
                             TIMEOUT 120 ENVIRONMENT "E2E_TIMEOUT=10")
    endforeach()
    set_tests_properties(e2e.selftest.${name} PROPERTIES WILL_FAIL TRUE)
    set_tests_properties(e2e.selftest.${name}.says PROPERTIES PASS_REGULAR_EXPRESSION "${says}"
                         DEPENDS e2e.selftest.${name})
endfunction()

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/selftest.def E2E_SELFTESTS REGEX "^E2E_SELFTEST\\(")
foreach(line IN LISTS E2E_SELFTESTS)
    if(NOT line MATCHES "^E2E_SELFTEST\\(\"([a-z0-9-]+)\", *[A-Za-z0-9_]+, *\"([^\"]+)\"\\)")
        message(FATAL_ERROR "selftest.def: cannot read \"${line}\"")
    endif()
    e2e_must_fail(${CMAKE_MATCH_1} ${PIGMENTO_EXE} ${PIGMENTO_DRIVER} selftest-${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
e2e_must_fail(unknown-case ${PIGMENTO_EXE} ${PIGMENTO_DRIVER} monitors-folow
    "the driver has no case monitors-folow. The nearest names it has: monitors-follow, [a-z-]+, [a-z-]+")

# The stale driver and the broken exe are files made for them, by a
# fixture of their own; run.sh refuses both before Wine starts.
set(E2E_STALE_DRIVER ${CMAKE_CURRENT_BINARY_DIR}/pigmento-driver-stale.exe)
set(E2E_BROKEN_EXE ${CMAKE_CURRENT_BINARY_DIR}/pigmento-cut-short.exe)
add_test(NAME e2e.selftest.stale-driver-made
         COMMAND sh -c "cp \"$0\" \"$1\" && touch -d @0 \"$1\"" ${PIGMENTO_DRIVER} ${E2E_STALE_DRIVER})
add_test(NAME e2e.selftest.broken-exe-made COMMAND sh -c "head -c 100 \"$0\" >\"$1\"" ${PIGMENTO_EXE} ${E2E_BROKEN_EXE})
set_tests_properties(e2e.selftest.stale-driver-made PROPERTIES FIXTURES_SETUP stale-driver FIXTURES_REQUIRED one-run)
set_tests_properties(e2e.selftest.broken-exe-made PROPERTIES FIXTURES_SETUP broken-exe FIXTURES_REQUIRED one-run)
e2e_must_fail(stale-driver ${PIGMENTO_EXE} ${E2E_STALE_DRIVER} start
    "is older than .*cases.def, so it may lack case start or run an old one: cmake --build --preset host builds it" stale-driver)
e2e_must_fail(missing-driver ${PIGMENTO_EXE} ${CMAKE_CURRENT_BINARY_DIR}/no-such-driver.exe start
    "missing .*/no-such-driver.exe: cmake --build --preset host builds it")
e2e_must_fail(broken-exe ${E2E_BROKEN_EXE} ${PIGMENTO_DRIVER} start
    "pigmento-cut-short.exe is not a 32-bit program for the Windows GUI.*delete it, then build again with cmake --build --preset host" broken-exe)

add_test(NAME e2e.users-shell
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/users_shell.sh ${PIGMENTO_EXE} ${PIGMENTO_DRIVER})
set_tests_properties(e2e.users-shell PROPERTIES
    FIXTURES_REQUIRED "wine-96;one-run" RESOURCE_GROUPS e2e:1 TIMEOUT 300)
add_test(NAME e2e.ends-with-its-parent COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/orphan.sh ${PIGMENTO_EXE} ${PIGMENTO_DRIVER})
set_tests_properties(e2e.ends-with-its-parent PROPERTIES
    FIXTURES_REQUIRED "wine-96;one-run" RESOURCE_GROUPS e2e:1 TIMEOUT 300)

# Two slots past those handed out, so that no case shares them.
add_test(NAME e2e.slots-own-everything COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/slots.sh ${E2E_SLOTS})
set_tests_properties(e2e.slots-own-everything PROPERTIES FIXTURES_REQUIRED "wine-96;one-run" TIMEOUT 300)

# A case added to cases.def is a new test at the next build of this tree.
# Until then ctest's list is the old one, and it says so rather than
# finding no test: ctest reads the check below with this tree's tests, and
# ends there if a list of cases changed after they were made.
set(E2E_LISTS ${CMAKE_CURRENT_LIST_DIR}/cases.def ${CMAKE_CURRENT_LIST_DIR}/selftest.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${E2E_LISTS})
set(E2E_LISTED ${CMAKE_CURRENT_BINARY_DIR}/e2e-listed.stamp)
file(WRITE ${E2E_LISTED} "")
list(JOIN E2E_LISTS "]] [[" E2E_LISTS_BRACKETED)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/e2e-lists-current.cmake
"foreach(list [[${E2E_LISTS_BRACKETED}]])
    if(EXISTS \"\${list}\" AND \"\${list}\" IS_NEWER_THAN [[${E2E_LISTED}]])
        message(FATAL_ERROR \"\${list} changed after this tree's tests were made from it, so ctest would \"
                            \"run the old list. Build this tree again first: cmake --build --preset host\")
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/e2e-lists-current.cmake)
add_test(NAME one-run.stale-list-stops-ctest COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/lists_current.sh ${CMAKE_BINARY_DIR} ${E2E_LISTED})
set_tests_properties(one-run.stale-list-stops-ctest PROPERTIES FIXTURES_REQUIRED one-run RUN_SERIAL TRUE TIMEOUT 60)

# tests/README's table of which case shows what names every case of cases.def.
add_test(NAME e2e.readme-table-names-every-case COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/readme_table.sh)
