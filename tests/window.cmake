# The wallet window's tests: unit tests of the screen's rules and of the frame cycle
# without a window (tests/window/*_test.cpp), and the real window under Xvfb driven
# by scripts (tests/window/*_test.sh, with their shared steps in lib.sh).
if(NOT TARGET morvo_wallet_window)
  return()
endif()

file(GLOB WINDOW_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/window/*_test.cpp)
foreach(src ${WINDOW_TEST_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  set(name window_${name})
  add_executable(${name} ${src})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/ledger/src ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(${name} PRIVATE morvo_wallet_window_testing GTest::gtest GTest::gtest_main)
  if(TARGET morvo AND NOT WIN32)
    target_compile_definitions(${name} PRIVATE MORVO_TOOL="$<TARGET_FILE:morvo>")
  endif()
  morvo_register_tests(${name} 300)
endforeach()

# Real-window scripts: each gets the wallet and the node tool and works in its own
# temporary directory under its own Xvfb.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN AND TARGET morvo AND NOT WIN32)
  file(GLOB WINDOW_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/window/*_test.sh)
  foreach(script ${WINDOW_SCRIPTS})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME window_${name}
      COMMAND bash ${script} $<TARGET_FILE:morvo-wallet> $<TARGET_FILE:morvo>)
    # One X server at a time: xvfb-run -a can pick the same display number twice when
    # started in parallel.
    set_tests_properties(window_${name} PROPERTIES TIMEOUT 120 LABELS window RESOURCE_LOCK xvfb)
  endforeach()
  # Eight wallets in turn, each started anew.
  set_tests_properties(window_damaged_fonts_test PROPERTIES TIMEOUT 300)
endif()
