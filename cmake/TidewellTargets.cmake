# One static library per source folder, from the sources listed in the folder's CMakeLists.txt
# (a new file is added to its list there).
function(tidewell_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# One GoogleTest executable per tested folder, from the listed files of tests/<folder>. Tests
# that must not run beside any other test (they look at the whole machine, e.g. every listening
# socket) are listed as SERIAL_SOURCES (tests/<folder>/serial/), which become a second
# executable whose tests run alone.
function(tidewell_test_suite folder)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;SERIAL_SOURCES;LIBS" ${ARGN})
  set(main tidewell_testmain)
  if(ARG_QT)
    set(main tidewell_testmain_qt)
  endif()
  _tidewell_test_executable(tidewell_${folder}_tests FALSE "${main}" "${ARG_SOURCES}" "${ARG_LIBS}")
  _tidewell_test_executable(tidewell_${folder}_serial_tests TRUE "${main}" "${ARG_SERIAL_SOURCES}" "${ARG_LIBS}")
endfunction()

function(_tidewell_test_executable target serial main sources libs)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_compile_definitions(${target} PRIVATE
    TIDEWELL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    TIDEWELL_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  target_link_libraries(${target} PRIVATE ${main} ${libs})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # One value per property: a list here would be split up and taken as further property
    # names. The Qt test main chooses the offscreen platform itself.
    PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8"
               TIMEOUT 300
               RUN_SERIAL ${serial})
endfunction()
