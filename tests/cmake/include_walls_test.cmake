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
  plant("${root}" kit/widgets/text_widget.h "#include \"kit/style/theme.h\"\n#include \"foundation/value.h\"")
  plant("${root}" services/transport/http_service.cpp
    "#include \"services/transport/http_failure.h\"\n#include \"common/utils/trade_platform.h\"")
  plant("${root}" services/auth/auth_service.cpp "#include \"services/transport/http_service.h\"")
  plant("${root}" services/order/order_service.cpp
    "#include \"services/platform/order_platform_adapter.h\"\n#include \"services/accounts/api_account_service.h\"")
  plant("${root}" exchanges/okx/okx_service.cpp
    "#include \"exchanges/okx/signing/okx_signing.h\"\n#include \"exchanges/shared/hmac_signing.h\"\n#include \"services/platform/user_stream_order_port.h\"")
  plant("${root}" exchanges/shared/hmac_signing.cpp "#include \"exchanges/shared/hmac_signing.h\"")
  plant("${root}" global.cpp "#include \"exchanges/binance/binance_service.h\"\n#include \"exchanges/okx/okx_service.h\"")
  plant("${root}" pages/main/main_page.cpp "#include \"services/auth/auth_service.h\"\n#include \"windowing/models/entry.h\"")
  plant("${root}" pages/main/home/home_chart_area.cpp "#include \"trading/chart_window/chart_window_model.h\"")
  plant("${root}" blueprint_app/services/mounts/blueprint_mount_binding.cpp
    "#include \"services/accounts/api_account_service.h\"\n#include \"blueprint_core/services/blueprint_bundle_plan_check.h\"")
  plant("${root}" trading/chart_window/chart_window_model.cpp
    "#include \"trading/trade_lines/trade_line_facade.h\"\n#include \"trading/trade_lines/pending_spot_tpsl_display.h\"")
  plant("${root}" trading/use_cases/open_order_cancel_use_case.cpp
    "#include \"trading/presentation/home_presentation_bridge_service.h\"\n#include \"trading/chart_window/chart_window_model.h\"")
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
  "kit includes a service|kit/components/window_bar.cpp|services/system/window_control_service.h|'ui-kit'"
  "kit includes the engine|kit/widgets/button_widget.cpp|engine/ui_engine.h|'ui-kit'"
  "style includes a service|kit/style/theme.cpp|services/settings/config_service.h|'ui-kit'"
  "kit includes the trade lines|kit/components/chart/chart_window_openers.cpp|trading/chart_window_model.h|'ui-kit'"
  "kit includes the hosting|kit/widgets/text_widget.cpp|blueprint_app/services/mounts/blueprint_mount_binding.h|'ui-kit'"
  "a theme includes the trade lines|services/market_data/market_data_hub.cpp|trading/chart_window_model.h|'themes'"
  "a theme includes the hosting|services/system/market_package_files.cpp|blueprint_app/services/mounts/blueprint_mount_binding.h|'themes'"
  "transport includes the login|services/transport/http_service.h|services/auth/auth_service.h|'transport'"
  "transport includes settings|services/transport/proxy_resolver.cpp|services/settings/config_service.h|'transport'"
  "foundation includes common|foundation/value.cpp|common/models/symbol.h|'foundation'"
  "foundation includes a bare header|foundation/gzip.cpp|zlib_wrapper.h|'foundation'"
  "common includes a page|common/utils/route_pages.cpp|pages/main/main_page.h|'below-screens'"
  "routes include a page|shell/routers/route_pages.cpp|pages/main/main_page.h|'below-screens'"
  "shortcuts include the window shell|shell/shortcuts/window_shortcuts.cpp|windowing/models/app_window_entry.h|'below-screens'"
  "a service includes the window shell|services/system/log_service.cpp|windowing/services/app_window_registry.h|'below-screens'"
  "a theme includes a later theme|services/settings/config_service.cpp|services/accounts/api_account_service.h|'theme-order'"
  "a theme includes the last theme|services/transport/web_socket_service.cpp|services/switching/switch_task_flow.h|'theme-order'"
  "a service includes an exchange|services/order/order_rows.cpp|exchanges/binance/binance_value_readers.h|'below-exchanges'"
  "the trade lines include an exchange|trading/trade_lines/trade_line_facade.cpp|exchanges/okx/okx_service.h|'below-exchanges'"
  "the trade-line rules include the chart window|trading/trade_lines/trade_line_facade.cpp|trading/chart_window/chart_window_model.h|'trading-rooms'"
  "the chart window includes a use case|trading/chart_window/chart_window_model.cpp|trading/use_cases/open_order_cancel_use_case.h|'trading-rooms'"
  "the chart window includes the pending display's bridge|trading/chart_window/chart_window_model_trade_lines.cpp|trading/presentation/trade_line_pending_display_bridge.h|'trading-rooms'"
  "a bridge includes a use case|trading/presentation/home_presentation_bridge_service.cpp|trading/use_cases/futures_position_close_use_case.h|'trading-rooms'"
  "the kit includes an exchange|kit/widgets/icon_widget.cpp|exchanges/htx/htx_service.h|'ui-kit'"
  "a screen includes an exchange|pages/main/home/home_page.cpp|exchanges/bybit/bybit_service.h|'below-exchanges'"
  "an exchange includes another|exchanges/okx/okx_rest.cpp|exchanges/binance/signing/binance_signing.h|'exchanges-apart'"
  "the shared code includes an exchange|exchanges/shared/value_readers.cpp|exchanges/okx/okx_rest.h|'exchanges-apart'"
  "an exchange includes the order service|exchanges/bybit/user_streams/bybit_user_events.cpp|services/order/order_service.h|'exchanges-order'"
  "an exchange includes an order row helper|exchanges/htx/htx_rows.cpp|services/order/order_rows.h|'exchanges-order'")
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

clean_tree("${root}")
plant("${root}" services/weather/weather_service.cpp "#include \"services/transport/http_service.h\"")
expect_result("a theme outside the order" "${root}" TRUE "include wall 'theme-order': services/weather is not in the theme order")

clean_tree("${root}")
plant("${root}" trading/misc/trade_helpers.cpp "#include \"trading/trade_lines/trade_line_entity.h\"")
expect_result("a room outside the order" "${root}" TRUE "include wall 'trading-rooms': trading/misc is not in the room order")
file(REMOVE_RECURSE "${WORK_DIR}")
