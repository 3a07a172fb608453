# Writes a C++ source that holds the service's web page files as byte
# arrays, so plghost serves its page with nothing read at run time.
# cmake -DOUTPUT=web_files.cpp -DBASE=dir -DFILES="a.html;b.js" -P embed.cmake
set(body "// Made by cmake/embed.cmake from the files in host/plghost/web; edit those.\n#include \"web_assets.h\"\n\nnamespace plghost {\nnamespace {\n")
set(table "")
set(index 0)
foreach(name IN LISTS FILES)
  file(READ "${BASE}/${name}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char k${index}[] = {${bytes}};\n")
  string(APPEND table "    {\"/${name}\", std::string_view(k${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "}  // namespace\n\nstd::span<const WebAsset> EmbeddedWebAssets() {\n  static const WebAsset kAssets[] = {\n${table}  };\n  return kAssets;\n}\n\n}  // namespace plghost\n")
file(WRITE "${OUTPUT}.new" "${body}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
