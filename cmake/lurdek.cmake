# lurdek_unit_test(NAME SOURCES... LIBS ...): a GoogleTest binary run by CTest under the label "unit".
function(lurdek_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS unit ENVIRONMENT "${T_ENV}")
endfunction()

# Every gui and e2e test of the calling directory starts a display, a web engine and its processes:
# count each as two processors, so a parallel ctest on a small machine does not starve them.
function(lurdek_weigh_gui_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} LABELS labels)
    if(labels MATCHES "gui|e2e")
      set_tests_properties(${test} PROPERTIES PROCESSORS 2)
    endif()
  endforeach()
endfunction()
