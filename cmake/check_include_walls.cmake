# Checks the walls between layers that one CMake target cannot see, by the
# quoted #include lines of the sources. Run as
#   cmake -DSOURCE_DIR=<src folder> -P check_include_walls.cmake
# It prints every include that crosses a wall and fails when there is one.
#
# The walls:
#   - the UI kit (kit/widgets, kit/components, kit/style) is handed what it
#     shows and may do: it includes no service, no exchange, no engine, no
#     trade-line layer (trading/), no hosting (blueprint_app/) and no screen;
#   - the transport (services/transport) includes no service above it;
#   - a service theme includes only the themes before it in the theme order
#     below, and every theme folder is in that order; no theme includes the
#     trade-line layer or the hosting, which are built on the themes;
#   - a room of the trade-line layer (trading/<room>) includes only the rooms
#     before it in the room order below, but for its listed doors, and every
#     room folder is in that order;
#   - nothing below the exchanges includes one: only start-up (global.cpp)
#     wires them; an exchange includes no other exchange, only what they
#     share (exchanges/shared);
#   - an exchange includes nothing of the order service (services/order): it
#     hands the order lists records through the platform's user-stream port;
#   - the foundation includes nothing outside itself;
#   - nothing below the screens (common, services, exchanges, trading, kit,
#     shell) includes the screens (pages/) or the window shell (windowing/).
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "check_include_walls: pass -DSOURCE_DIR=<src folder>")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# The service themes, each including only the ones before it.
set(theme_order transport keystore database settings auth system platform accounts market_data order switching)

# The trade-line layer's rooms, each including only the ones before it: the
# trade-line rules, the chart window model over them, the presentation
# bridges that hand the screens the chart windows, and the use cases, which
# also show their pending values through those bridges.
set(room_order trade_lines chart_window presentation use_cases)
# Includes a room may make against that order (room|header): none; a
# room reaches a later one only through a hook start-up installs.
set(room_doors "")

# wall name | folders it holds | include prefixes they may not use | allowed
# exceptions among those prefixes (a ;-list inside one field, written with ,)
set(walls
  "ui-kit|kit/widgets,kit/components,kit/style|services/,exchanges/,trading/,blueprint_app/,engine/,pages/,windowing/,runner/|"
  "themes|services|trading/,blueprint_app/|"
  "transport|services/transport|services/,exchanges/,blueprint_core/,blueprint_app/,engine/,pages/,windowing/,runner/|services/transport/"
  "foundation|foundation|*|foundation/"
  "below-screens|common,services,exchanges,trading,kit,shell|pages/,windowing/,runner/|"
  "below-exchanges|services,trading,blueprint_core,blueprint_app,common,kit,shell,foundation,jov_view_chart,engine,windowing,pages,runner,tools|exchanges/|"
  "chart-core|jov_view_chart/core|*|foundation/,jov_view_chart/core/"
  "chart|jov_view_chart|services/,exchanges/,trading/,blueprint_core/,blueprint_app/,engine/,pages/,windowing/,runner/,kit/widgets/,kit/components/|")

# An exchange reaches the order service only through the platform's ports.
list(APPEND walls "exchanges-order|exchanges|services/order/|")

set(violations 0)

# An ordered family of folders under `parent`: one wall per folder against
# every folder after it (less its doors, "folder|header" entries), and each
# folder under `parent` must stand in the order.
function(add_order_walls wall parent order doors order_name)
  list(LENGTH order count)
  set(index 0)
  foreach(folder IN LISTS order)
    set(later "")
    math(EXPR next "${index} + 1")
    if(next LESS count)
      math(EXPR last "${count} - 1")
      foreach(i RANGE ${next} ${last})
        list(GET order ${i} other)
        string(APPEND later ",${parent}/${other}/")
      endforeach()
      string(SUBSTRING "${later}" 1 -1 later)
      set(open "")
      foreach(door IN LISTS doors)
        string(REPLACE "|" ";" door_parts "${door}")
        list(GET door_parts 0 door_folder)
        list(GET door_parts 1 door_header)
        if(door_folder STREQUAL folder)
          string(APPEND open ",${door_header}")
        endif()
      endforeach()
      if(open)
        string(SUBSTRING "${open}" 1 -1 open)
      endif()
      list(APPEND walls "${wall}|${parent}/${folder}|${later}|${open}")
    endif()
    set(index ${next})
  endforeach()
  file(GLOB dirs LIST_DIRECTORIES true "${SOURCE_DIR}/${parent}/*")
  foreach(dir IN LISTS dirs)
    get_filename_component(folder "${dir}" NAME)
    if(IS_DIRECTORY "${dir}" AND NOT folder IN_LIST order)
      message(STATUS "include wall '${wall}': ${parent}/${folder} is not in the ${order_name}")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
  set(walls "${walls}" PARENT_SCOPE)
  set(violations ${violations} PARENT_SCOPE)
endfunction()

add_order_walls(theme-order services "${theme_order}" "" "theme order")
add_order_walls(trading-rooms trading "${room_order}" "${room_doors}" "room order")

# An exchange includes no other exchange; what they share is open to all.
file(GLOB venue_dirs LIST_DIRECTORIES true "${SOURCE_DIR}/exchanges/*")
foreach(dir IN LISTS venue_dirs)
  get_filename_component(venue "${dir}" NAME)
  if(IS_DIRECTORY "${dir}")
    list(APPEND walls "exchanges-apart|exchanges/${venue}|exchanges/|exchanges/${venue}/,exchanges/shared/")
  endif()
endforeach()

foreach(wall IN LISTS walls)
  string(REPLACE "|" ";" parts "${wall}")
  list(GET parts 0 name)
  list(GET parts 1 folders)
  list(GET parts 2 banned)
  list(LENGTH parts n)
  set(allowed "")
  if(n GREATER 3)
    list(GET parts 3 allowed)
  endif()
  string(REPLACE "," ";" folders "${folders}")
  string(REPLACE "," ";" banned "${banned}")
  string(REPLACE "," ";" allowed "${allowed}")
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(file IN LISTS files)
      file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" target "${line}")
        # A generated moc file beside its source is the file's own.
        if(target MATCHES "\\.moc$")
          continue()
        endif()
        set(hit FALSE)
        foreach(prefix IN LISTS banned)
          if(prefix STREQUAL "*")
            set(hit TRUE)
          else()
            string(FIND "${target}" "${prefix}" at)
            if(at EQUAL 0)
              set(hit TRUE)
            endif()
          endif()
        endforeach()
        foreach(prefix IN LISTS allowed)
          string(FIND "${target}" "${prefix}" at)
          if(at EQUAL 0)
            set(hit FALSE)
          endif()
        endforeach()
        if(hit)
          file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
          message(STATUS "include wall '${name}': ${rel} includes \"${target}\"")
          math(EXPR violations "${violations} + 1")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "check_include_walls: ${violations} include(s) cross a wall")
endif()
message(STATUS "check_include_walls: no include crosses a wall")
