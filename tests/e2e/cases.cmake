# One test a case of the end-to-end driver, each on its own display, one at
# a time: they share the Wine prefix and the pointer.
get_filename_component(PIGMENTO_BUILD_DIR ${PIGMENTO_EXE} DIRECTORY)
set(PIGMENTO_DRIVER "${PIGMENTO_BUILD_DIR}/pigmento-driver.exe")
set(E2E_RUN ${CMAKE_CURRENT_LIST_DIR}/run.sh)

# The cases the driver knows (pigmento-driver EXE --list).
set(E2E_CASES start follow own-window minimised not-closing enter close
              pause-resume chooser-open chooser-confirm chooser-close keyboard)

add_test(NAME e2e.prepare-wine COMMAND bash ${E2E_RUN} prepare)
set_tests_properties(e2e.prepare-wine PROPERTIES FIXTURES_SETUP wine RESOURCE_LOCK wine TIMEOUT 300)
foreach(case IN LISTS E2E_CASES)
    add_test(NAME e2e.${case} COMMAND bash ${E2E_RUN} ${PIGMENTO_EXE} ${PIGMENTO_DRIVER} ${case})
    set_tests_properties(e2e.${case} PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK wine TIMEOUT 180)
endforeach()
