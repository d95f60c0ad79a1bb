# Writes a C++ source that holds the bytes of a text file as one string constant, for a text that is
# kept and checked as a file of its own (the page script) but built into the program:
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DNAME=<constant> -P embed_text.cmake
# The constant is `extern const std::string_view NAME` in NAMESPACE, the file's text as it stands in
# one raw string literal.
foreach(argument INPUT OUTPUT NAMESPACE NAME)
  if(NOT DEFINED ${argument})
    message(FATAL_ERROR "embed_text.cmake: -D${argument}=... is missing")
  endif()
endforeach()
file(READ "${INPUT}" text)
set(delimiter "EMBEDDED_TEXT")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds \")${delimiter}\"\", which would end its raw string literal early")
endif()
get_filename_component(name_of_input "${INPUT}" NAME)
set(source "// Written by cmake/tools/embed_text.cmake from ${name_of_input} when the program is built; edit that file.\n")
string(APPEND source "#include <string_view>\n\nnamespace ${NAMESPACE} {\n\n")
string(APPEND source "extern const std::string_view ${NAME};\n")
string(APPEND source "const std::string_view ${NAME} = R\"${delimiter}(${text})${delimiter}\";\n\n")
string(APPEND source "}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}" "${source}")
