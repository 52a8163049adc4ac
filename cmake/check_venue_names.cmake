# Fails when a file, a folder or a declared type (class, struct, enum,
# using) outside the exchanges' own folders is named for an exchange: an
# exchange's quirks live in src/exchanges/<venue> and reach the rest through
# neutral interfaces. Run as
#   cmake -DSOURCE_DIR=<src folder> -P check_venue_names.cmake
# A name counts by its words (CamelCase and snake_case parts), any case:
# "BinanceCancel", "okx_amends.h", "HTXSpot", "ByBit", "bit_get".
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "check_venue_names: pass -DSOURCE_DIR=<src folder>")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(venue_words "binance|okx|bybit|by_bit|bitget|bit_get|htx")

# Where venue names belong: the exchanges.
set(own_folders "exchanges/")
# Translation data keeps each exchange's order texts in a table of its own.
set(exempt_files_regex "^common/i18n/locales/[a-z_]+_(${venue_words})_orders\\.inc$")
# Still leaving for their exchanges' folders: each line goes when its files
# have moved.
set(leaving)

# Whether `name` holds a venue as one of its words.
function(names_venue name out)
  string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" words "${name}")
  string(REGEX REPLACE "([A-Z])([A-Z][a-z])" "\\1_\\2" words "${words}")
  string(REGEX REPLACE "[^A-Za-z0-9]+" "_" words "${words}")
  string(TOLOWER "_${words}_" words)
  if(words MATCHES "_(${venue_words})_")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(is_skipped rel out)
  foreach(prefix IN LISTS own_folders leaving)
    string(FIND "${rel}" "${prefix}" at)
    if(at EQUAL 0)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  if(rel MATCHES "${exempt_files_regex}")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

set(violations 0)
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
list(SORT files)
foreach(rel IN LISTS files)
  is_skipped("${rel}" skipped)
  if(skipped)
    continue()
  endif()
  names_venue("${rel}" hit)
  if(hit)
    message(STATUS "venue name: file ${rel}")
    math(EXPR violations "${violations} + 1")
  endif()
  if(NOT rel MATCHES "\\.(h|cpp)$")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${rel}" lines
       REGEX "^[ \t]*(template[ \t]*<[^>]*>[ \t]*)?(class|struct|enum|using)[ \t]")
  foreach(line IN LISTS lines)
    # "enum class X", "struct [[nodiscard]] X", "using X = ..."; not
    # "using namespace" nor a using-declaration "using Base::member".
    string(REGEX REPLACE "\\[\\[[^]]*\\]\\]" "" line "${line}")
    if(line MATCHES "^[ \t]*(template[ \t]*<[^>]*>[ \t]*)?(enum[ \t]+(class|struct)|class|struct|enum)[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
      set(type "${CMAKE_MATCH_4}")
    elseif(line MATCHES "^[ \t]*using[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*=")
      set(type "${CMAKE_MATCH_1}")
    else()
      continue()
    endif()
    names_venue("${type}" hit)
    if(hit)
      message(STATUS "venue name: type ${type} in ${rel}")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "check_venue_names: ${violations} name(s) of an exchange outside its folder")
endif()
message(STATUS "check_venue_names: no file or type outside the exchanges is named for one")
