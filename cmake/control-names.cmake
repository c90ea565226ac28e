# ControlName(id), the program's own name of each of its controls, for
# the output of what reports on the program (the stand-in's call log, the
# driver's failures), made from the #defines of res/resource.h, so that
# a control added there is named everywhere at once. Each tree that uses
# it makes the header in its own build folder.
#   pigmento_control_names(TARGET PUBLIC|PRIVATE)
function(pigmento_control_names target scope)
    set(ids ${PROJECT_SOURCE_DIR}/res/resource.h)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ids})
    file(STRINGS ${ids} defines REGEX "^#define +IDC_[A-Z0-9_]+ +[0-9]+")
    set(cases "")
    foreach(line IN LISTS defines)
        string(REGEX MATCH "IDC_[A-Z0-9_]+" name "${line}")
        string(APPEND cases "    case ${name}: return \"${name}\";\n")
    endforeach()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/control-names)
    # Written only when it changes, so that nothing is rebuilt for nothing.
    file(CONFIGURE OUTPUT ${dir}/control_names.h @ONLY CONTENT
"// Made by cmake/control-names.cmake from res/resource.h.
#ifndef PIGMENTO_CONTROL_NAMES_H
#define PIGMENTO_CONTROL_NAMES_H

#include <string>

#include \"resource.h\"

inline std::string ControlName(int id)
{
    switch (id) {
@cases@    }
    return std::to_string(id);
}

#endif
")
    target_include_directories(${target} ${scope} ${dir})
endfunction()
