# One ctest test a case of cases.def and a screen DPI it runs at, each on its
# own display, one at a time: the pointer and the screen are what they test.
# A DPI has a Wine prefix of its own, made once by its prepare test.
get_filename_component(PIGMENTO_BUILD_DIR ${PIGMENTO_EXE} DIRECTORY)
set(PIGMENTO_DRIVER "${PIGMENTO_BUILD_DIR}/pigmento-driver.exe")
set(E2E_RUN ${CMAKE_CURRENT_LIST_DIR}/run.sh)

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/cases.def E2E_LINES REGEX "^E2E_CASE\\(")
set(E2E_DPIS "")
foreach(line IN LISTS E2E_LINES)
    if(NOT line MATCHES "^E2E_CASE\\(\"([a-z0-9-]+)\", *[A-Za-z0-9_]+, *([0-9 ]+)\\)")
        message(FATAL_ERROR "cases.def: cannot read \"${line}\"")
    endif()
    set(case ${CMAKE_MATCH_1})
    string(REPLACE " " ";" dpis "${CMAKE_MATCH_2}")
    foreach(dpi IN LISTS dpis)
        if(dpi STREQUAL "")
            continue()
        endif()
        if(NOT dpi IN_LIST E2E_DPIS)
            list(APPEND E2E_DPIS ${dpi})
            add_test(NAME e2e.prepare-wine-${dpi} COMMAND bash ${E2E_RUN} --dpi ${dpi} prepare)
            set_tests_properties(e2e.prepare-wine-${dpi} PROPERTIES
                FIXTURES_SETUP wine-${dpi} RESOURCE_LOCK e2e TIMEOUT 300)
        endif()
        set(name e2e.${case})
        if(NOT dpi EQUAL 96)
            set(name e2e.dpi${dpi}.${case})
        endif()
        add_test(NAME ${name} COMMAND bash ${E2E_RUN} --dpi ${dpi} ${PIGMENTO_EXE} ${PIGMENTO_DRIVER} ${case})
        set_tests_properties(${name} PROPERTIES
            FIXTURES_REQUIRED wine-${dpi} RESOURCE_LOCK e2e TIMEOUT 300)
    endforeach()
endforeach()
# A case added to cases.def is a new test at the next build.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cases.def)
