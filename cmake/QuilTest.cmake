# quil_add_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable per test folder, registered case by case with
# CTest. Test programs live apart from the deliverables in build/tests; they
# find fixtures and built programs through QUIL_SOURCE_DIR and QUIL_BINARY_DIR.
function(quil_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    QUIL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUIL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60)
endfunction()
