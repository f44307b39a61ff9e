# Helpers shared by every deliverable, test and benchmark.

# A library of the suite: named after the deliverable, ".so" without the
# "lib" prefix, placed in the program folder and finding its siblings there.
function(mirvex_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  # A library's calls of its own functions, and its tables of virtual
  # functions, are bound inside the library when it is linked: the dynamic
  # linker then no longer looks each of them up at every start, and such a
  # call needs no jump through the procedure linkage table.  Only functions
  # defined once are bound so (lld's -Bsymbolic-non-weak-functions): an
  # inline function compiled into several libraries, and all data (static
  # members, meta-objects, local statics), are still looked up, so the
  # process keeps one copy of each and their addresses compare equal
  # wherever they are taken.  Other linkers lack the option and bind as
  # before.
  if(MIRVEX_LINKS_WITH_LLD)
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic-non-weak-functions)
  endif()
endfunction()

function(mirvex_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# The tests are compiled with a precompiled header of the Qt headers they
# read most (tests/common/testpch.h): the first test of each folder
# compiles it and the others of that folder reuse it, which takes about a
# quarter off the compile of a test.  (The libraries' sources read fewer Qt
# headers: for them, loading a precompiled header costs as much as it
# saves.)  ccache caches such compiles only with the sloppiness below,
# which the launcher sets for the tests alone.
option(MIRVEX_PCH "Compile the tests with a precompiled header of the Qt headers" ON)
if(MIRVEX_PCH AND CCACHE_PROGRAM)
  set(MIRVEX_PCH_LAUNCHER ${CMAKE_COMMAND} -E env
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CCACHE_PROGRAM})
endif()

function(mirvex_pch_launcher target)
  if(MIRVEX_PCH_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${MIRVEX_PCH_LAUNCHER}")
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # clang stamps its precompiled headers with the time, which ccache
      # would otherwise see as a new input on every build.
      target_compile_options(${target} PRIVATE "SHELL:$<$<COMPILE_LANGUAGE:CXX>:-Xclang -fno-pch-timestamp>")
    else()
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
    endif()
  endif()
endfunction()

function(mirvex_test_settings target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  target_link_libraries(${target} PRIVATE Qt5::Test ${ARG_LIBS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  target_compile_definitions(${target} PRIVATE
    MIRVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MIRVEX_BIN_DIR="${MIRVEX_BIN_DIR}")
  mirvex_pch_launcher(${target})
endfunction()

# One QtTest executable per tst_*.cpp file of the calling folder.  Each test
# gets its own working folder below the build tree.  The helpers the tests
# of a folder share (EXTRA_SOURCES) are compiled once, into an object
# library that every test of the folder links.
function(mirvex_add_qtests)
  cmake_parse_arguments(ARG "" "" "LIBS;EXTRA_SOURCES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  set(helpers "")
  if(ARG_EXTRA_SOURCES)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(MAKE_C_IDENTIFIER "testhelpers_${folder}" helpers)
    add_library(${helpers} OBJECT ${ARG_EXTRA_SOURCES})
    mirvex_test_settings(${helpers} LIBS ${ARG_LIBS})
    foreach(extra IN LISTS ARG_EXTRA_SOURCES)
      get_filename_component(extra_dir ${extra} DIRECTORY)
      target_include_directories(${helpers} PRIVATE ${extra_dir})
    endforeach()
  endif()
  set(pch_owner "")
  foreach(src IN LISTS tests)
    get_filename_component(tname ${src} NAME_WE)
    add_executable(${tname} ${src})
    set_target_properties(${tname} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
    mirvex_test_settings(${tname} LIBS ${helpers} ${ARG_LIBS})
    if(MIRVEX_PCH)
      # The moc list of a test is empty (tests include their moc file), and
      # reading the precompiled header would cost more than compiling it.
      set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${tname}_autogen/mocs_compilation.cpp
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      if(pch_owner)
        target_precompile_headers(${tname} REUSE_FROM ${pch_owner})
      else()
        target_precompile_headers(${tname} PRIVATE
          $<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/tests/common/testpch.h>)
        set(pch_owner ${tname})
      endif()
    endif()
    add_test(NAME ${tname} COMMAND ${tname})
    set_tests_properties(${tname} PROPERTIES
      # A ceiling for a hung test, not a speed target: the heaviest take a
      # few minutes on a fully loaded machine.  QtTest's own watchdog (five
      # minutes a test function) would fire first, so it gets the same
      # ceiling as CTest, less a minute.
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FONT_DPI=96;QTEST_FUNCTION_TIMEOUT=840000;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      TIMEOUT 900)
  endforeach()
endfunction()
