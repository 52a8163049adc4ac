# The include-wall check must pass on a tree that keeps the walls and fail on
# a planted violation of each wall. Run as
#   cmake -DCHECKER=<check_include_walls.cmake> -DWORK_DIR=<scratch> -P include_walls_test.cmake
cmake_minimum_required(VERSION 3.25)

function(plant root file text)
  file(WRITE "${root}/${file}" "${text}\n")
endfunction()

# A small tree whose every include is allowed.
function(clean_tree root)
  file(REMOVE_RECURSE "${root}")
  plant("${root}" foundation/value.h "#include \"foundation/errors.h\"\n#include <QString>")
  plant("${root}" foundation/json.cpp "#include \"json.moc\"")
  plant("${root}" common/widgets/text_widget.h "#include \"common/style/theme.h\"\n#include \"foundation/value.h\"")
  plant("${root}" common/services/transport/http_service.cpp
    "#include \"common/services/transport/http_failure.h\"\n#include \"common/utils/trade_platform.h\"")
  plant("${root}" common/services/auth/auth_service.cpp "#include \"common/services/transport/http_service.h\"")
  plant("${root}" pages/main/main_page.cpp "#include \"common/services/auth/auth_service.h\"\n#include \"windowing/models/entry.h\"")
endfunction()

function(expect_result label root expect_fail expect_text)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${root} -P "${CHECKER}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(all "${out}${err}")
  if(expect_fail AND rc EQUAL 0)
    message(FATAL_ERROR "${label}: the check passed a planted violation\n${all}")
  endif()
  if(NOT expect_fail AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${label}: the check failed a clean tree\n${all}")
  endif()
  if(expect_text)
    string(FIND "${all}" "${expect_text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${label}: expected \"${expect_text}\" in\n${all}")
    endif()
  endif()
  message(STATUS "${label}: ok")
endfunction()

set(root "${WORK_DIR}/tree")
clean_tree("${root}")
expect_result("clean tree" "${root}" FALSE "no include crosses a wall")

# One planted violation of each wall: label | file | include
set(cases
  "kit includes a service|common/components/window_bar.cpp|common/services/system/window_control_service.h|'ui-kit'"
  "kit includes the engine|common/widgets/button_widget.cpp|engine/ui_engine.h|'ui-kit'"
  "style includes a service|common/style/theme.cpp|common/services/settings/config_service.h|'ui-kit'"
  "transport includes the login|common/services/transport/http_service.h|common/services/auth/auth_service.h|'transport'"
  "transport includes settings|common/services/transport/proxy_resolver.cpp|common/services/settings/config_service.h|'transport'"
  "foundation includes common|foundation/value.cpp|common/models/symbol.h|'foundation'"
  "foundation includes a bare header|foundation/gzip.cpp|zlib_wrapper.h|'foundation'"
  "common includes a page|common/routers/route_pages.cpp|pages/main/main_page.h|'common-below-screens'"
  "common includes the window shell|common/shortcuts/window_shortcuts.cpp|windowing/models/app_window_entry.h|'common-below-screens'"
  "a service includes the window shell|common/services/system/log_service.cpp|windowing/services/app_window_registry.h|'common-below-screens'")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 label)
  list(GET parts 1 file)
  list(GET parts 2 include)
  list(GET parts 3 wall)
  clean_tree("${root}")
  plant("${root}" "${file}" "#include <vector>\n  #  include \"${include}\"  // planted")
  expect_result("${label}" "${root}" TRUE "include wall ${wall}: ${file} includes \"${include}\"")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
