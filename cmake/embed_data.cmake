# The built-in data: every file under data/ except code and notes becomes a C++
# byte array, with a table of them all. Sets EMBED_SOURCES to the generated
# sources (add them to the library that reads data/embedded.h).
file(GLOB_RECURSE DATA_FILES CONFIGURE_DEPENDS RELATIVE ${DEMO_SOURCE_DIR}/data ${DEMO_SOURCE_DIR}/data/*)
list(FILTER DATA_FILES EXCLUDE REGEX "(\\.h|\\.cpp|\\.md)$")
list(SORT DATA_FILES)
set(EMBED_SOURCES)
set(EMBED_DECLS "")
set(EMBED_ENTRIES "")
foreach(name IN LISTS DATA_FILES)
  string(MAKE_C_IDENTIFIER "embedded_${name}" symbol)
  set(out ${CMAKE_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${DEMO_SOURCE_DIR}/data/${name} -DOUT=${out} -DSYMBOL=${symbol}
            -P ${DEMO_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${DEMO_SOURCE_DIR}/data/${name} ${DEMO_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding data/${name}")
  list(APPEND EMBED_SOURCES ${out})
  string(APPEND EMBED_DECLS "extern const uint8_t ${symbol}[];\nextern const size_t ${symbol}_size;\n")
  string(APPEND EMBED_ENTRIES "    {\"${name}\", ${symbol}, ${symbol}_size},\n")
endforeach()
set(EMBED_INDEX ${CMAKE_BINARY_DIR}/embedded/index.cpp)
file(CONFIGURE OUTPUT ${EMBED_INDEX} CONTENT
"// Generated: the table of built-in files.\n#include \"data/embedded.h\"\n${EMBED_DECLS}\nextern const EmbeddedFile kEmbeddedFiles[];\nconst EmbeddedFile kEmbeddedFiles[] = {\n${EMBED_ENTRIES}    {nullptr, nullptr, 0},\n};\n")
list(APPEND EMBED_SOURCES ${EMBED_INDEX})
