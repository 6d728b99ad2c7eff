# Turns text files into std::string_view constants: -DOUT=<cpp> -DNAMESPACE=<ns> -DFILES=<a.js;b.js>.
# Each file <stem>.js becomes `extern const std::string_view <stem>_js;` in NAMESPACE. Raw string
# literals keep the sources byte for byte; the delimiter cannot occur in our scripts.
set(body "// Generated from the .js sources; do not edit.\n#include <string_view>\nnamespace ${NAMESPACE} {\n")
foreach(f IN LISTS FILES)
  get_filename_component(stem ${f} NAME_WE)
  file(READ ${f} text)
  string(FIND "${text}" ")js_src\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${f} contains the raw-string delimiter")
  endif()
  string(APPEND body "extern const std::string_view ${stem}_js;\nconst std::string_view ${stem}_js = R\"js_src(${text})js_src\";\n")
endforeach()
string(APPEND body "}  // namespace ${NAMESPACE}\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
