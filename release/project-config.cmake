# Read by cpack before it packs: the time every entry of the zip takes,
# SOURCE_DATE_EPOCH, which CPack's archives take their times from. Given,
# it is taken as it is; else it is the time of the commit the source tree
# is at, and a tree with changes not committed makes no release, since no
# commit then names what is in it.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
    execute_process(COMMAND git -C "${CPACK_PIGMENTO_SOURCE_DIR}" rev-parse --is-inside-work-tree
                    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${CPACK_PIGMENTO_SOURCE_DIR} is no git checkout, so no commit gives the release its "
                            "time: set SOURCE_DATE_EPOCH to it (git log -1 --format=%ct in the checkout it came from)")
    endif()
    execute_process(COMMAND git -C "${CPACK_PIGMENTO_SOURCE_DIR}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT changes STREQUAL "")
        message(FATAL_ERROR "${CPACK_PIGMENTO_SOURCE_DIR} has changes that are not committed:\n${changes}"
                            "a release is made from a commit: commit them or stash them first")
    endif()
    execute_process(COMMAND git -C "${CPACK_PIGMENTO_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH=\"${epoch}\": want the release commit's time, in seconds since 1970")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
