# Constant-time check: the library built again with its declassification hooks on
# (MORVO_CT_TEST), and a program that runs keygen, key load and signing on secret
# inputs under valgrind's memcheck, which fails on any secret-dependent branch or
# memory address.
# Not in the sanitizer build: its instrumented programs cannot run under valgrind.
# The plain build of the same sources runs the test. Nor in the Windows build, which
# valgrind cannot run.
if(MORVO_SANITIZE OR WIN32)
  return()
endif()
find_program(VALGRIND valgrind REQUIRED)
morvo_library_variant(morvo_ledger _ct MORVO_CT_TEST)

add_executable(constant_time ${CMAKE_CURRENT_SOURCE_DIR}/constant_time.cpp)
target_link_libraries(constant_time PRIVATE morvo_ledger_ct)
add_test(NAME constant_time
         COMMAND ${VALGRIND} --tool=memcheck --error-exitcode=1 --exit-on-first-error=no
                 --leak-check=no --track-origins=yes $<TARGET_FILE:constant_time>)
set_tests_properties(constant_time PROPERTIES TIMEOUT 900)
