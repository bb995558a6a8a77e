# Small helpers shared by the subsystem folders.

# vantrel_library(NAME SOURCES... [DEPS libs...])
# A subsystem library: sources in src/<name>, public headers included as "<name>/X.h".
function(vantrel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(vantrel_${name} STATIC ${ARG_SOURCES})
  add_library(vantrel::${name} ALIAS vantrel_${name})
  target_include_directories(vantrel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vantrel_${name} PUBLIC ${ARG_DEPS})
endfunction()

# vantrel_test(NAME SOURCES... [DEPS libs...] [LABELS labels...] [ENV vars...] [QT])
# One GoogleTest executable registered with CTest; QT tests run on the offscreen platform.
function(vantrel_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
  # The test files of one program are compiled together, a few at a time: most of what each
  # costs alone is GoogleTest's headers and templates, the same in all of them.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  set(env ${ARG_ENV})
  if(ARG_QT)
    list(APPEND env QT_QPA_PLATFORM=offscreen)
    vantrel_qt_program(${name})
  endif()
  set(properties TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(env)
    # Escaped so that several variables stay one ENVIRONMENT value on their way through.
    string(REPLACE ";" "\\;" env "${env}")
    list(APPEND properties ENVIRONMENT "${env}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# vantrel_qt_program(TARGET): a program that loads Qt's fonts (or fontconfig itself); in
# address-sanitized builds it carries the suppressions of the caches fontconfig keeps until
# exit.
function(vantrel_qt_program target)
  if(VANTREL_SANITIZE MATCHES "address")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/LsanSuppressions.cpp)
  endif()
endfunction()
