# Writes a C++ source holding files as byte arrays, run as `cmake -P` at build time.
#   MODE=brotli: every file under ROOT, Brotli-compressed, as a sorted desktop::EmbeddedFile table
#                returned by `std::span<const desktop::EmbeddedFile> embedded::<NAME>()`.
#   MODE=text:   the one file FILE as `extern const char embedded::<NAME>[]`, NUL-terminated.
# Other inputs: OUT (the source to write), BROTLI (the brotli tool).

# The bytes of `path` as C++ initialisers, 16 a line: 0xNN for uint8_t arrays, '\xNN' for char.
function(hex_bytes path out style)
  file(READ ${path} hex HEX)
  if(style STREQUAL "char")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," hex "${hex}")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  endif()
  string(REGEX REPLACE "(([^,]+,){16})" "\\1\n" hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

function(mime_of path out)
  get_filename_component(ext ${path} LAST_EXT)
  string(TOLOWER "${ext}" ext)
  set(types .html "text/html" .js "text/javascript" .mjs "text/javascript" .css "text/css"
            .json "application/json" .svg "image/svg+xml" .png "image/png" .ico "image/x-icon"
            .webp "image/webp" .jpg "image/jpeg" .woff2 "font/woff2" .woff "font/woff" .txt "text/plain")
  list(FIND types "${ext}" at)
  if(at EQUAL -1)
    set(${out} "application/octet-stream" PARENT_SCOPE)
  else()
    math(EXPR at "${at} + 1")
    list(GET types ${at} type)
    set(${out} "${type}" PARENT_SCOPE)
  endif()
endfunction()

if(MODE STREQUAL "text")
  hex_bytes(${FILE} bytes char)
  file(WRITE ${OUT}.tmp "// Generated from ${FILE}.\nnamespace embedded {\nextern const char ${NAME}[];\nconst char ${NAME}[] = {\n${bytes}0};\n}\n")
else()
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/*)
  list(SORT files)
  set(arrays "")
  set(table "")
  set(index 0)
  foreach(file ${files})
    set(packed ${OUT}.br)
    execute_process(COMMAND ${BROTLI} -q 11 -c -- ${ROOT}/${file} OUTPUT_FILE ${packed} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "brotli failed on ${ROOT}/${file}")
    endif()
    file(SIZE ${packed} size)
    hex_bytes(${packed} bytes byte)
    mime_of(${file} mime)
    string(APPEND arrays "const std::uint8_t file${index}[${size}] = {\n${bytes}};\n")
    string(APPEND table "    {\"/${file}\", \"${mime}\", file${index}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  file(REMOVE ${OUT}.br)
  file(WRITE ${OUT}.tmp "// Generated from ${ROOT}.\n#include <cstdint>\n#include <span>\n\n#include \"desktop/context.h\"\n\nnamespace {\n${arrays}const desktop::EmbeddedFile files[] = {\n${table}};\n}  // namespace\n\nnamespace embedded {\nstd::span<const desktop::EmbeddedFile> ${NAME}();\nstd::span<const desktop::EmbeddedFile> ${NAME}() { return files; }\n}  // namespace embedded\n")
endif()
# Touch the output only when it changed, so an unchanged page rebuilds nothing.
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
