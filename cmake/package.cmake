# The release package of the Windows build:
#   cmake --build build-win32 --target package
# makes <project>-<version>-win32.zip with the plug-ins, the users' guide and
# the SHA-256 list of both, in one folder named like the archive. The test
# host is not part of it. The zip is the same bytes on every build of a
# commit: cmake/zip.cmake dates its entries from the commit, cmake/zip.py
# writes them in name order with fixed headers. The archive's name is in
# package/name.txt of the build folder, for .ci/check-package.
set(files)
foreach(plugin ${PLG_PLUGINS})
  get_target_property(${plugin}_VERSION ${plugin} PLG_VERSION)  # for the guide
  list(APPEND files $<TARGET_FILE:${plugin}>)
endforeach()
set(guide ${CMAKE_BINARY_DIR}/package/README.txt)
configure_file(${CMAKE_SOURCE_DIR}/package/README.txt.in ${guide} @ONLY NEWLINE_STYLE CRLF)
list(APPEND files ${guide})

set(sums ${CMAKE_BINARY_DIR}/package/SHA256SUMS.txt)
add_custom_command(OUTPUT ${sums}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${sums} -P ${CMAKE_SOURCE_DIR}/cmake/checksums.cmake -- ${files}
  DEPENDS ${PLG_PLUGINS} ${guide} ${CMAKE_SOURCE_DIR}/cmake/checksums.cmake
  VERBATIM)
add_custom_target(checksums ALL DEPENDS ${sums})

install(FILES ${files} ${sums} DESTINATION .)

set(PLG_PACKAGE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package/name.txt CONTENT "${PLG_PACKAGE_NAME}\n")
# A folder configured while CPack made the package keeps CPack's files, and
# CMake reserves the target name below as long as they exist.
file(REMOVE ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake)
find_package(Git QUIET)
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  # Always run: the entries' time follows the commit, which may change while
  # every file stays the same.
  add_custom_target(package
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${CMAKE_BINARY_DIR}/${PLG_PACKAGE_NAME}.zip
      -DFOLDER=${PLG_PACKAGE_NAME} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
      -DGIT=${GIT_EXECUTABLE} -DPYTHON=${Python3_EXECUTABLE}
      -P ${CMAKE_SOURCE_DIR}/cmake/zip.cmake -- ${files} ${sums}
    VERBATIM)
else()
  # The plug-ins build without it; only the package needs it.
  add_custom_target(package
    COMMAND ${CMAKE_COMMAND} -E echo "The release package needs Python 3 (cmake/zip.py): install it and configure again."
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
add_dependencies(package checksums)
