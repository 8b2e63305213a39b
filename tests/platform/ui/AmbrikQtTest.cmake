# ambrik_add_qtest(name sources... [LIBS libs...] [LABELS labels...]): a Qt Test executable run
# through CTest on the offscreen platform, labelled ui and any further labels given.
# Qt's imported targets belong to the directory that finds them, so every includer finds them.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
include_guard(GLOBAL)

function(ambrik_add_qtest name)
    cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test ambrik_test_headers ambrik_options)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${AMBRIK_TEST_ENVIRONMENT}"
                         LABELS "ui;${ARG_LABELS}" TIMEOUT 120)
endfunction()
