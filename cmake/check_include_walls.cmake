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
#   - nothing below the exchanges includes one: only start-up (global.cpp)
#     wires them; an exchange includes no other exchange, only what they
#     share (exchanges/shared);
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

set(violations 0)

# A theme includes no later theme: one wall per theme, from the order.
list(LENGTH theme_order theme_count)
set(index 0)
foreach(theme IN LISTS theme_order)
  set(later "")
  math(EXPR next "${index} + 1")
  if(next LESS theme_count)
    math(EXPR last "${theme_count} - 1")
    foreach(i RANGE ${next} ${last})
      list(GET theme_order ${i} other)
      string(APPEND later ",services/${other}/")
    endforeach()
    string(SUBSTRING "${later}" 1 -1 later)
    list(APPEND walls "theme-order|services/${theme}|${later}|")
  endif()
  set(index ${next})
endforeach()
file(GLOB theme_dirs LIST_DIRECTORIES true "${SOURCE_DIR}/services/*")
foreach(dir IN LISTS theme_dirs)
  get_filename_component(theme "${dir}" NAME)
  if(IS_DIRECTORY "${dir}" AND NOT theme IN_LIST theme_order)
    message(STATUS "include wall 'theme-order': services/${theme} is not in the theme order")
    math(EXPR violations "${violations} + 1")
  endif()
endforeach()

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
