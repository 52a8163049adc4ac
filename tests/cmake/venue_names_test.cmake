# The venue-name check must pass a tree whose names are neutral outside the
# exchanges (translation tables of an exchange's orders included) and fail,
# naming the file or the type, on a file or a declared type named for an
# exchange in any spelling. Run as
#   cmake -DCHECKER=<check_venue_names.cmake> -DWORK_DIR=<scratch> -P venue_names_test.cmake
cmake_minimum_required(VERSION 3.25)

function(run label expect_fail expect_text)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${WORK_DIR} -P "${CHECKER}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(all "${out}${err}")
  if(expect_fail AND rc EQUAL 0)
    message(FATAL_ERROR "${label}: the check passed a venue name\n${all}")
  endif()
  if(NOT expect_fail AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${label}: the check failed a neutral tree\n${all}")
  endif()
  string(FIND "${all}" "${expect_text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${label}: the check's output does not say \"${expect_text}\"\n${all}")
  endif()
endfunction()

function(neutral_tree)
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(WRITE "${WORK_DIR}/services/platform/socket_role.h"
    "#pragma once\nusing namespace std;\nusing Base::member;\nenum class SocketRole { market };\n"
    "template <class T>\nstruct Holder {};\n// class BinanceService lives in its folder\n"
    "struct WithTx {};\nclass Okxa;\n")
  file(WRITE "${WORK_DIR}/exchanges/okx/okx_service.h" "class OkxService {};\n")
  file(WRITE "${WORK_DIR}/common/i18n/locales/us_en_bitget_orders.inc" "\n")
endfunction()

neutral_tree()
run("neutral names" FALSE "no file or type outside the exchanges is named for one")

# Each planted name alone fails, and the output names it.
set(cases
  "file|services/platform/bybit_order_check.h|\n|file services/platform/bybit_order_check.h"
  "folder|pages/htx/panel.cpp|\n|file pages/htx/panel.cpp"
  "file by_bit|trading/by_bit_legs.cpp|\n|file trading/by_bit_legs.cpp"
  "other locale file|common/i18n/locales/us_en_okx_rest.inc|\n|file common/i18n/locales/us_en_okx_rest.inc"
  "struct|services/order/legs.h|  struct BinanceCancel {\n|type BinanceCancel in services/order/legs.h"
  "class acronym|services/order/legs.h|class OKXService : public Base {\n|type OKXService"
  "enum class|services/order/legs.h|enum class ByBitMode : int { a }\n|type ByBitMode"
  "using|services/order/legs.h|using HTXRows = std::vector<int>\n|type HTXRows"
  "template|services/order/legs.h|template <class T>\nclass BitGetLegs {}\n|type BitGetLegs"
  "snake type|services/order/legs.cpp|struct bit_get_leg {}\n|type bit_get_leg")
foreach(c IN LISTS cases)
  # The texts hold no ";", which would split the case.
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 label)
  list(GET parts 1 path)
  list(GET parts 2 text)
  list(GET parts 3 expected)
  string(REPLACE "\\n" "\n" text "${text}")
  neutral_tree()
  file(WRITE "${WORK_DIR}/${path}" "${text}")
  run("${label}" TRUE "venue name: ${expected}")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
