# Shared build helpers.

# Warnings and options for the project's own targets (never for third-party code).
add_library(vexmoor_options INTERFACE)
add_library(vexmoor::options ALIAS vexmoor_options)
target_compile_options(vexmoor_options INTERFACE -Wall -Wextra -Wpedantic -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 at -O2/-O3 warns falsely about overlapping memcpy in `"text" + std::string`
  # (GCC bug 105651).
  target_compile_options(vexmoor_options INTERFACE -Wno-restrict)
endif()
if(WIN32)
  # Windows 10 API level; wide-character Win32 entry points everywhere.
  target_compile_definitions(vexmoor_options INTERFACE _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE
                                                       WIN32_LEAN_AND_MEAN NOMINMAX)
  # GCC 12's static libstdc++ for mingw-w64 defines std::type_info::operator== out of line in
  # tinfo.o while C++23 code emits it too (make_shared, std::function): GCC bug 110572.
  target_link_options(vexmoor_options INTERFACE -Wl,--allow-multiple-definition)
endif()

# A library of ours: vexmoor_library(NAME json SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# creates target `vexmoor_<name>` with alias `vexmoor::<name>`, public headers in include/.
function(vexmoor_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(vexmoor_${ARG_NAME} STATIC ${ARG_SOURCES})
  add_library(vexmoor::${ARG_NAME} ALIAS vexmoor_${ARG_NAME})
  target_include_directories(vexmoor_${ARG_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                                  PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(vexmoor_${ARG_NAME} PUBLIC ${ARG_DEPS} PRIVATE vexmoor::options ${ARG_PRIVATE_DEPS})
endfunction()

# Picks the platform file of a pair: `foo_posix.cpp` on Linux, `foo_win.cpp` on Windows.
function(vexmoor_platform_sources out)
  set(result)
  foreach(stem ${ARGN})
    if(WIN32)
      list(APPEND result ${stem}_win.cpp)
    else()
      list(APPEND result ${stem}_posix.cpp)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# GoogleTest from Debian's sources, built for whichever target this tree is for.
macro(vexmoor_add_googletest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  include(GoogleTest)
endmacro()

# A test executable: vexmoor_test(NAME json_tests SOURCES ... DEPS ... [LABELS gui] [TIMEOUT s]
#                                 [WINE_TIMEOUT s] [RESOURCE_LOCK name])
# Natively every test case becomes one ctest (label `unit` unless given) with a time-out of its
# own, TIMEOUT (default 60 s); under Wine the whole executable is one ctest labelled `wine`, so a
# run pays for one Wine process per executable, and WINE_TIMEOUT (default 60 s) bounds all its
# cases. Either way a hang ends soon, and the output ctest keeps ends with the hung case's
# "[ RUN ]" line. Wine tests start once the `wine_prefix` fixture has made the prefix and started
# its session, so no test's time pays for that.
function(vexmoor_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT;WINE_TIMEOUT;RESOURCE_LOCK" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  set(lock)
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gmock_main vexmoor::options)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  if(NOT ARG_WINE_TIMEOUT)
    set(ARG_WINE_TIMEOUT 60)
  endif()
  if(CMAKE_CROSSCOMPILING)
    get_property(have_prefix_test GLOBAL PROPERTY vexmoor_wine_prefix_test)
    if(NOT have_prefix_test)
      set_property(GLOBAL PROPERTY vexmoor_wine_prefix_test ON)
      add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} cmd /c exit 0)
      set_tests_properties(wine_prefix PROPERTIES LABELS wine TIMEOUT 300 FIXTURES_SETUP wine_prefix)
    endif()
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS "wine;${ARG_LABELS}" TIMEOUT ${ARG_WINE_TIMEOUT}
                                                FIXTURES_REQUIRED wine_prefix ${lock})
  else()
    if(NOT ARG_LABELS)
      set(ARG_LABELS unit)
    endif()
    gtest_discover_tests(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ${lock}
                         DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# vexmoor_test_program(TEST test PROGRAM target DEFINE NAME): a program that `test` starts as a
# process of its own is built before it, and `test` finds its path in the text macro NAME (under
# Wine, through the Z: drive that maps the Unix root).
function(vexmoor_test_program)
  cmake_parse_arguments(ARG "" "TEST;PROGRAM;DEFINE" "" ${ARGN})
  add_dependencies(${ARG_TEST} ${ARG_PROGRAM})
  set(drive "")
  if(WIN32)
    set(drive "Z:")
  endif()
  target_compile_definitions(${ARG_TEST} PRIVATE ${ARG_DEFINE}="${drive}$<TARGET_FILE:${ARG_PROGRAM}>")
endfunction()
