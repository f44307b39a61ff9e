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
endfunction()

function(mirvex_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# One QtTest executable per tst_*.cpp file of the calling folder.  Each test
# gets its own working folder below the build tree.
function(mirvex_add_qtests)
  cmake_parse_arguments(ARG "" "" "LIBS;EXTRA_SOURCES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(tname ${src} NAME_WE)
    add_executable(${tname} ${src} ${ARG_EXTRA_SOURCES})
    set_target_properties(${tname} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
    target_link_libraries(${tname} PRIVATE Qt5::Test ${ARG_LIBS})
    target_include_directories(${tname} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
    target_compile_definitions(${tname} PRIVATE
      MIRVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      MIRVEX_BIN_DIR="${MIRVEX_BIN_DIR}")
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
