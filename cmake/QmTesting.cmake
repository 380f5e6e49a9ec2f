# qm_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One test program per unit; every program runs headless with the project's test main, which
# starts a QApplication on the offscreen platform and installs the scripted dialog service.
function(qm_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qm_test_support ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QMX_REGISTRY=/nonexistent/registry.reg"
    TIMEOUT 300)
endfunction()
