# Reads the one list of plug-ins, plugins/list.h, for the build: sets
# PLG_PLUGIN_LIST (the names, in the list's order) and PLG_DIALOG_PLUGINS
# (those with the options dialog). A line that starts like an entry but is
# not of its form stops the configuration, so that no plug-in is left out
# without a word.
set(PLG_LIST_FILE ${CMAKE_CURRENT_LIST_DIR}/../plugins/list.h)
get_filename_component(PLG_LIST_FILE ${PLG_LIST_FILE} ABSOLUTE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PLG_LIST_FILE})
file(READ ${PLG_LIST_FILE} _plg_text)
# Up to the entry's ")" only: the line's continuation "\" would escape
# CMake's list separator.
string(REGEX MATCHALL "\n  X\\([^)\n]*\\)?" _plg_lines "${_plg_text}")
set(PLG_PLUGIN_LIST)
set(PLG_DIALOG_PLUGINS)
foreach(_plg_line IN LISTS _plg_lines)
  if(NOT _plg_line MATCHES "^\n  X\\(([A-Za-z][A-Za-z0-9]*), (true|false)\\)")
    string(STRIP "${_plg_line}" _plg_line)
    message(FATAL_ERROR "${PLG_LIST_FILE}: \"${_plg_line}\" is not of the form X(Name, true|false)")
  endif()
  list(APPEND PLG_PLUGIN_LIST ${CMAKE_MATCH_1})
  if(CMAKE_MATCH_2 STREQUAL "true")
    list(APPEND PLG_DIALOG_PLUGINS ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT PLG_PLUGIN_LIST)
  message(FATAL_ERROR "${PLG_LIST_FILE}: no plug-in listed")
endif()
