# One ctest test a case of cases.def, a layout and a build, each in a Wine
# session of its own (tools/wine-session.sh) with its own X server, Wine
# server and copy of the prefix: the pointer and the screen are what they
# test, and each case has both to itself, however many run side by side.
# A layout (96 or 144 DPI, or dual: two monitors) has a Wine prefix of its
# own, made once by its prepare test, which every case of it then reads.
set(PIGMENTO_DRIVER "${PIGMENTO_EXE_DIR}/pigmento-driver.exe")
set(PIGMENTO_UNAWARE_EXE "${PIGMENTO_EXE_DIR}/pigmento-unaware.exe")

# Wine 10 and later scale a program that declares no DPI awareness, as
# Windows does; Wine 8 treats every program as aware. manifest-effect runs
# under both and is told which to expect, so that a wrong guess here fails
# it rather than hiding it.
execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/tools/wine-version.sh --major OUTPUT_VARIABLE E2E_WINE_MAJOR
                ERROR_VARIABLE why RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "e2e: ${why}")
endif()
set(E2E_WINE_SCALES 0)
if(E2E_WINE_MAJOR GREATER_EQUAL 10)
    set(E2E_WINE_SCALES 1)
endif()
# Each test that runs a Wine session is given the session's time
# (tools/deadlines.sh), from which the session's own deadlines come.
file(STRINGS ${PROJECT_SOURCE_DIR}/tools/deadlines.sh E2E_SESSION_SECONDS REGEX "^PIGMENTO_SESSION_SECONDS=[0-9]+$")
string(REGEX REPLACE "^[^=]*=" "" E2E_SESSION_SECONDS "${E2E_SESSION_SECONDS}")
if(NOT E2E_SESSION_SECONDS MATCHES "^[0-9]+$")
    message(FATAL_ERROR "e2e: tools/deadlines.sh sets no PIGMENTO_SESSION_SECONDS=N")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/deadlines.sh)
set(E2E_RUN ${CMAKE_CURRENT_LIST_DIR}/run.sh)

# A case runs at each of its layouts with each of its builds: one ctest
# test for each pair, e2e.[BUILD.][LAYOUT.]CASE, where the MinGW build and
# the 96 DPI layout go without a word. Every case is told of the copy that
# declares no DPI awareness, and whether this Wine scales it.
#
# This is the one reading of cases.def: what the scripts need of it (the
# hint of run.sh) they read in the list written here,
# build/host/tests/e2e-cases.txt, "NAME FUNCTION" a line.
# The table "Which case shows what" of tests/README.md is made here, from
# the shows column: a row a case, naming the cases_*.cpp that defines its
# function. The README is written only when its table changes.
file(GLOB E2E_CASE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/cases_*.cpp)
foreach(source IN LISTS E2E_CASE_SOURCES)
    file(STRINGS ${source} defined REGEX "^void [A-Za-z0-9_]+\\(Scene")
    get_filename_component(source_name ${source} NAME)
    foreach(definition IN LISTS defined)
        string(REGEX REPLACE "^void ([A-Za-z0-9_]+).*" "\\1" function "${definition}")
        set(E2E_FILE_OF_${function} ${source_name})
    endforeach()
endforeach()
set(E2E_README_ROWS "| behaviour | case (file) |\n| --- | --- |\n")
macro(pigmento_readme_row case function shows)
    if(DEFINED E2E_FILE_OF_${function})
        string(APPEND E2E_README_ROWS "| ${shows} | `${case}` (${E2E_FILE_OF_${function}}) |\n")
    else()
        string(APPEND E2E_README_ROWS "| ${shows} | `${case}` (no file defines ${function}) |\n")
    endif()
endmacro()
function(pigmento_readme_table readme)
    file(READ ${readme} text)
    # The table is the first run of rows after its heading.
    string(FIND "${text}" "\n### Which case shows what\n" heading)
    if(heading GREATER_EQUAL 0)
        string(SUBSTRING "${text}" ${heading} -1 rest)
        string(FIND "${rest}" "\n|" start)
    endif()
    if(heading LESS 0 OR start LESS 0)
        message(FATAL_ERROR "${readme} has no table under \"### Which case shows what\" to write the cases in")
    endif()
    math(EXPR start "${heading} + ${start} + 1")
    string(SUBSTRING "${text}" 0 ${start} before)
    string(SUBSTRING "${text}" ${start} -1 rest)
    string(REGEX MATCH "^(\\|[^\n]*\n)+" table "${rest}")
    string(LENGTH "${table}" length)
    string(SUBSTRING "${rest}" ${length} -1 after)
    set(made "${before}${E2E_README_ROWS}${after}")
    if(NOT made STREQUAL text)
        file(WRITE ${readme} "${made}")
    endif()
endfunction()
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/cases.def E2E_LINES REGEX "^E2E_CASE\\(")
set(E2E_LAYOUTS "")
set(E2E_CASE_LIST ${CMAKE_CURRENT_BINARY_DIR}/e2e-cases.txt)
set(E2E_CASE_LINES "")
foreach(line IN LISTS E2E_LINES)
    if(NOT line MATCHES "^E2E_CASE\\(\"([a-z0-9-]+)\", *([A-Za-z0-9_]+), *([a-z0-9 ]+), *([a-z0-9 ]+), *\"([^\"\\]+)\"\\)")
        message(FATAL_ERROR "cases.def: cannot read \"${line}\": want "
                            "E2E_CASE(\"name\", Function, layouts, builds, \"what it shows\")")
    endif()
    set(case ${CMAKE_MATCH_1})
    string(APPEND E2E_CASE_LINES "${case} ${CMAKE_MATCH_2}\n")
    pigmento_readme_row(${case} "${CMAKE_MATCH_2}" "${CMAKE_MATCH_5}")
    separate_arguments(layouts UNIX_COMMAND "${CMAKE_MATCH_3}")
    separate_arguments(builds UNIX_COMMAND "${CMAKE_MATCH_4}")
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
            else()
                set(name ${prefix}${layout}.${case})
            endif()
            if(NOT layout IN_LIST E2E_LAYOUTS)
                # Whether a layout exists is the Wine session's to say
                # (tools/wine-session.sh), once for each, so that no test
                # is made that run.sh would refuse.
                execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/tools/wine-session.sh ${layout} --check
                                RESULT_VARIABLE known ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE)
                if(NOT known EQUAL 0)
                    message(FATAL_ERROR "cases.def: case ${case}: ${why}")
                endif()
                list(APPEND E2E_LAYOUTS ${layout})
                add_test(NAME e2e.prepare-wine-${layout} COMMAND bash ${E2E_RUN} --layout ${layout} prepare)
                set_tests_properties(e2e.prepare-wine-${layout} PROPERTIES FIXTURES_SETUP wine-${layout} TIMEOUT ${E2E_SESSION_SECONDS})
                pigmento_wine_test(e2e.prepare-wine-${layout})
            endif()
            add_test(NAME ${name} COMMAND bash ${E2E_RUN} --layout ${layout} ${exe} ${PIGMENTO_DRIVER} ${case})
            # The soaks are the longest: started first, they do not end last alone.
            set(cost 1)
            if(case MATCHES "soak")
                set(cost 100)
            endif()
            set_tests_properties(${name} PROPERTIES
                FIXTURES_REQUIRED wine-${layout} COST ${cost} TIMEOUT ${E2E_SESSION_SECONDS}
                ENVIRONMENT "PIGMENTO_E2E_TEST=${name};PIGMENTO_E2E_UNAWARE_EXE=${PIGMENTO_UNAWARE_EXE};PIGMENTO_E2E_WINE_SCALES=${E2E_WINE_SCALES};PIGMENTO_E2E_CASES=${E2E_CASE_LIST}")
            pigmento_wine_test(${name})
        endforeach()
    endforeach()
endforeach()
file(CONFIGURE OUTPUT ${E2E_CASE_LIST} CONTENT "${E2E_CASE_LINES}")
pigmento_readme_table(${PROJECT_SOURCE_DIR}/tests/README.md)

# The harness proven to fail what it must: each case of selftest.def, made
# to misbehave, must fail its test; so must a case the driver does not
# know, a driver older than cases.def, one that is missing and an exe cut
# short, each saying so.
#
# e2e_must_fail(NAME EXE DRIVER CASE SAYS [FIXTURE...] [BEFORE_WINE]): the
# one test e2e.selftest.NAME runs the case, which must fail, saying SAYS
# (pigmento_must_fail). A hang's deadline is 10 s; ctest's, a session's,
# well past it, would be a hang of run.sh itself. BEFORE_WINE: run.sh refuses it before
# any Wine session, which it then neither needs nor starts.
function(e2e_must_fail name exe driver case says)
    set(fixtures ${ARGN})
    set(wine TRUE)
    if("BEFORE_WINE" IN_LIST fixtures)
        list(REMOVE_ITEM fixtures BEFORE_WINE)
        set(wine FALSE)
    else()
        list(APPEND fixtures wine-96)
    endif()
    set(test e2e.selftest.${name})
    pigmento_must_fail(${test} "${says}" bash ${E2E_RUN} ${exe} ${driver} ${case})
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED "${fixtures}" TIMEOUT ${E2E_SESSION_SECONDS}
                         ENVIRONMENT "PIGMENTO_E2E_TEST=${test}")
    # Only the case that hangs is waited on for less than a case's own
    # deadline: every other must fail as its case does, however busy the
    # machine, not by running out of time.
    if(name STREQUAL "hangs")
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "E2E_TIMEOUT=10")
    endif()
    if(wine)
        pigmento_wine_test(${test})
    endif()
endfunction()

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/selftest.def E2E_SELFTESTS REGEX "^E2E_SELFTEST\\(")
foreach(line IN LISTS E2E_SELFTESTS)
    if(NOT line MATCHES "^E2E_SELFTEST\\(\"([a-z0-9-]+)\", *[A-Za-z0-9_]+, *\"([^\"]+)\"\\)")
        message(FATAL_ERROR "selftest.def: cannot read \"${line}\"")
    endif()
    e2e_must_fail(${CMAKE_MATCH_1} ${PIGMENTO_EXE} ${PIGMENTO_DRIVER} selftest-${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
# A name the driver has not, and the nearest it has first: a letter
# mistyped, one missing, and a real name cut short.
foreach(typo IN ITEMS "unknown-case monitors-folow monitors-follow"
                      "unknown-case-lacking-a-letter chooser-confrm chooser-confirm"
                      "unknown-case-cut-short pause-resum pause-resume")
    string(REPLACE " " ";" typo "${typo}")
    list(GET typo 0 name)
    list(GET typo 1 given)
    list(GET typo 2 nearest)
    e2e_must_fail(${name} ${PIGMENTO_EXE} ${PIGMENTO_DRIVER} ${given}
        "the driver has no case ${given}. The nearest names it has: ${nearest}, {{[a-z-]+}}, {{[a-z-]+}}" BEFORE_WINE)
endforeach()

# The driver itself, given a case it has not, as run.sh no longer lets it
# be: it says so, and ends with status 2, never 0.
pigmento_says(e2e.driver-refuses-an-unknown-case
    "unknown case no-such-case: this driver has no case of that name (--list names them)\\n{{^}}status 2{{$}}"
    bash ${PROJECT_SOURCE_DIR}/tools/wine-session.sh 96 --exe ${PIGMENTO_DRIVER} console --exe ${PIGMENTO_EXE} gui --
        bash -c [=[. "$0/tools/wine-path.sh"
wine "$(wine_path "$1")" "$(wine_path "$2")" no-such-case </dev/null
echo "status $?"]=] ${PROJECT_SOURCE_DIR} ${PIGMENTO_DRIVER} ${PIGMENTO_EXE})
set_tests_properties(e2e.driver-refuses-an-unknown-case PROPERTIES FIXTURES_REQUIRED wine-96
                     TIMEOUT ${E2E_SESSION_SECONDS})
pigmento_wine_test(e2e.driver-refuses-an-unknown-case)

# A case's arguments are checked before it runs: a number that is not
# one, and a name the case does not read, each end it with what is wrong.
e2e_must_fail(argument-not-a-number ${PIGMENTO_EXE} ${PIGMENTO_DRIVER} "soak;--changes;abc"
    "case soak: --changes abc: want a whole number, 1 or more")
e2e_must_fail(argument-negative ${PIGMENTO_EXE} ${PIGMENTO_DRIVER} "soak;--changes;-5"
    "case soak: --changes -5: want a whole number, 1 or more")
e2e_must_fail(argument-not-taken ${PIGMENTO_EXE} ${PIGMENTO_DRIVER} "follow;--bogus;3"
    "case follow: --bogus: this case takes no arguments")

# The stale driver and the broken exes are files made for them, by a
# fixture of their own, each whole or not at all (a second ctest of this
# tree may be reading one); run.sh refuses them before Wine starts. One exe
# is cut inside its headers, the other after them, inside its sections,
# which Wine would fail with error 193.
set(E2E_STALE_DRIVER ${CMAKE_CURRENT_BINARY_DIR}/pigmento-driver-stale.exe)
add_test(NAME e2e.selftest.stale-driver-made
         COMMAND sh -c "cp \"$0\" \"$1.$$\" && touch -d @0 \"$1.$$\" && mv -f \"$1.$$\" \"$1\""
                 ${PIGMENTO_DRIVER} ${E2E_STALE_DRIVER})
set_tests_properties(e2e.selftest.stale-driver-made PROPERTIES FIXTURES_SETUP stale-driver)
e2e_must_fail(stale-driver ${PIGMENTO_EXE} ${E2E_STALE_DRIVER} start
    "the driver {{.*}}/pigmento-driver-stale.exe is older than {{.*}}cases.def, so it may lack case start or run an old one: cmake --build --preset host builds it"
    stale-driver BEFORE_WINE)
e2e_must_fail(missing-driver ${PIGMENTO_EXE} ${CMAKE_CURRENT_BINARY_DIR}/no-such-driver.exe start
    "missing {{.*}}/no-such-driver.exe: cmake --build --preset host builds it" BEFORE_WINE)
foreach(cut IN ITEMS 100 3000)
    set(broken ${CMAKE_CURRENT_BINARY_DIR}/pigmento-cut-at-${cut}.exe)
    add_test(NAME e2e.selftest.exe-cut-at-${cut}-made
             COMMAND sh -c "head -c $2 \"$0\" >\"$1.$$\" && mv -f \"$1.$$\" \"$1\"" ${PIGMENTO_EXE} ${broken} ${cut})
    set_tests_properties(e2e.selftest.exe-cut-at-${cut}-made PROPERTIES FIXTURES_SETUP exe-cut-at-${cut})
    e2e_must_fail(exe-cut-at-${cut} ${broken} ${PIGMENTO_DRIVER} start
        "pigmento-cut-at-${cut}.exe is not a whole 32-bit program for the Windows GUI{{.*}}delete it, then build again with cmake --build --preset host"
        exe-cut-at-${cut} BEFORE_WINE)
endforeach()

# A test that starts a Wine session without the label wine is refused,
# naming the label: the fault replay, which goes by it, would take the
# test for one that runs no Wine.
pigmento_must_fail(e2e.selftest.unlabelled-session-refused
    "This ctest test starts a Wine session but has no label wine" bash ${E2E_RUN} --layout 96 prepare)
set_tests_properties(e2e.selftest.unlabelled-session-refused PROPERTIES ENVIRONMENT PIGMENTO_UNDER_CTEST=1 TIMEOUT 60)

add_test(NAME e2e.users-shell
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/users_shell.sh ${PIGMENTO_EXE} ${PIGMENTO_DRIVER})
set_tests_properties(e2e.users-shell PROPERTIES FIXTURES_REQUIRED wine-96 TIMEOUT ${E2E_SESSION_SECONDS})
pigmento_wine_test(e2e.users-shell)

# What a box promises, each seen from the host (box_promises.sh): a ctest
# killed outright leaves nothing; two ctest runs at once in one checkout
# both pass, and so many X servers side by side; a session's writes to its
# prefix vanish with it, and the X server's log stays in it; a process a
# session leaves behind ends with its box;
# a picture asked for in /tmp reaches the host's, and the box keeps its own.
foreach(promise IN ITEMS killed-ctest-leaves-nothing two-ctests-at-once x-servers-side-by-side
                         prefix-writes-vanish stray-process-ends wineserver-off-path picture-into-tmp)
    add_test(NAME box.${promise}
             COMMAND bash ${PIGMENTO_IN_OWN_BOX} bash ${CMAKE_CURRENT_LIST_DIR}/box_promises.sh ${promise}
                     ${PIGMENTO_EXE} ${PIGMENTO_DRIVER})
    set_tests_properties(box.${promise} PROPERTIES FIXTURES_REQUIRED wine-96 TIMEOUT ${E2E_SESSION_SECONDS})
    pigmento_wine_test(box.${promise})
endforeach()
add_test(NAME box.x-log-in-the-box
         COMMAND bash ${PIGMENTO_IN_OWN_BOX} bash ${CMAKE_CURRENT_LIST_DIR}/box_promises.sh x-log-in-the-box
                 ${PIGMENTO_EXE} ${PIGMENTO_DRIVER})
set_tests_properties(box.x-log-in-the-box PROPERTIES FIXTURES_REQUIRED wine-dual TIMEOUT ${E2E_SESSION_SECONDS})
pigmento_wine_test(box.x-log-in-the-box)

# A layout's prefix is made once, and again only when damaged or changed.
add_test(NAME box.layout-prefix-made-once
         COMMAND bash ${PIGMENTO_IN_OWN_BOX} bash ${CMAKE_CURRENT_LIST_DIR}/layout_prefix.sh)
set_tests_properties(box.layout-prefix-made-once PROPERTIES TIMEOUT ${E2E_SESSION_SECONDS})
pigmento_wine_test(box.layout-prefix-made-once)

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
add_test(NAME e2e.stale-list-stops-ctest
         COMMAND bash ${PIGMENTO_IN_OWN_BOX} bash ${CMAKE_CURRENT_LIST_DIR}/lists_current.sh ${CMAKE_BINARY_DIR} ${E2E_LISTED})
set_tests_properties(e2e.stale-list-stops-ctest PROPERTIES TIMEOUT 60)
