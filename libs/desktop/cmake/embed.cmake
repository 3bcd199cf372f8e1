# Build-time embedding of page files and scripts (see embed_files.cmake).

find_program(BROTLI_TOOL brotli REQUIRED)

# desktop_embed_dir(<target> NAME <fn> ROOT <dir>): adds to <target> a source defining
# `std::span<const desktop::EmbeddedFile> embedded::<fn>()` over every file under <dir>.
function(desktop_embed_dir target)
  cmake_parse_arguments(ARG "" "NAME;ROOT" "" ${ARGN})
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${ARG_ROOT}/*)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${ARG_NAME}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DMODE=brotli -DROOT=${ARG_ROOT} -DNAME=${ARG_NAME} -DOUT=${out}
            -DBROTLI=${BROTLI_TOOL} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_files.cmake
    DEPENDS ${inputs} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_files.cmake VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# desktop_embed_text(<target> NAME <symbol> FILE <file>): `extern const char embedded::<symbol>[]`.
function(desktop_embed_text target)
  cmake_parse_arguments(ARG "" "NAME;FILE" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${ARG_NAME}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DMODE=text -DFILE=${ARG_FILE} -DNAME=${ARG_NAME} -DOUT=${out}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_files.cmake
    DEPENDS ${ARG_FILE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_files.cmake VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
