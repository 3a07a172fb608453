# cmake -DOUTPUT=<list> -P checksums.cmake -- FILE...
# Writes the SHA-256 list of the files in the form `sha256sum -c` reads
# ("<hex>  <file name>"), with CR LF line ends for Windows' editors.
set(text "")
set(files OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  set(arg "${CMAKE_ARGV${i}}")
  if(files)
    file(SHA256 "${arg}" sum)
    get_filename_component(name "${arg}" NAME)
    string(APPEND text "${sum}  ${name}\r\n")
  elseif(arg STREQUAL "--")
    set(files ON)
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${text}")
