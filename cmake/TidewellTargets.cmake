# One library target per source folder. Sources are picked up by glob so that adding a
# file to a folder needs no edit here; folders without sources yet become INTERFACE targets.
function(tidewell_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(cpp_sources)
    add_library(${name} STATIC ${sources})
    # Under Ninja the automoc step reruns only when a file it already knows changes, so a
    # header added to the folder (found by the glob, which reconfigures) would never be moc'ed.
    # A changed list of files throws away the step's time stamp, which makes it run again.
    string(SHA1 source_list_hash "${sources}")
    if(NOT source_list_hash STREQUAL "${TIDEWELL_SOURCE_LIST_${name}}")
      file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp")
      set(TIDEWELL_SOURCE_LIST_${name} "${source_list_hash}" CACHE INTERNAL "Sources of ${name} at the last configure")
    endif()
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_LIBS})
  endif()
endfunction()

# One GoogleTest executable per tested folder: tests/<folder>/*.cpp. Tests that must not run
# beside any other test (they look at the whole machine, e.g. every listening socket) go to
# tests/<folder>/serial/*.cpp, which becomes a second executable whose tests run alone.
function(tidewell_test_suite folder)
  cmake_parse_arguments(ARG "QT" "" "LIBS" ${ARGN})
  _tidewell_test_executable(tidewell_${folder}_tests "${folder}" FALSE ${ARGV})
  _tidewell_test_executable(tidewell_${folder}_serial_tests "${folder}/serial" TRUE ${ARGV})
endfunction()

function(_tidewell_test_executable target subfolder serial)
  cmake_parse_arguments(ARG "QT" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${subfolder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_compile_definitions(${target} PRIVATE
    TIDEWELL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    TIDEWELL_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  if(ARG_QT)
    target_link_libraries(${target} PRIVATE tidewell_testmain_qt ${ARG_LIBS})
  else()
    target_link_libraries(${target} PRIVATE tidewell_testmain ${ARG_LIBS})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # One value per property: a list here would be split up and taken as further property
    # names. The Qt test main chooses the offscreen platform itself.
    PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8"
               TIMEOUT 300
               RUN_SERIAL ${serial})
endfunction()
