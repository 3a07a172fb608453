# The release package of the Windows build:
#   cmake --build build-win32 --target package
# makes <project>-<version>-win32.zip with the plug-ins, the users' guide and
# the SHA-256 list of both. The test host is not part of it.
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
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
include(CPack)
