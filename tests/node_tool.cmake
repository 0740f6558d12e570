# The node tool's own tests: programs that run the built morvo in temporary
# working directories. The first argument of each is the path of morvo. They start
# morvo through fork and exec; scripts/test-windows runs the Linux-built checks
# against morvo.exe under Wine.
if(WIN32)
  return()
endif()
foreach(driver node_tool_checks node_tool_stress)
  add_executable(${driver} ${CMAKE_CURRENT_SOURCE_DIR}/${driver}.cpp)
  target_include_directories(${driver} PRIVATE ${CMAKE_SOURCE_DIR}/ledger/src ${CMAKE_CURRENT_SOURCE_DIR}
                             ${CMAKE_BINARY_DIR}/node/generated)
  target_link_libraries(${driver} PRIVATE morvo_wallet_core morvo_ledger GTest::gtest)
  add_dependencies(${driver} morvo)
endforeach()

add_test(NAME node_tool.behaviour COMMAND node_tool_checks $<TARGET_FILE:morvo>)
set_tests_properties(node_tool.behaviour PROPERTIES TIMEOUT 600)

add_test(NAME node_tool.contention
         COMMAND node_tool_stress $<TARGET_FILE:morvo> --gtest_filter=NodeToolStress.Contention)
add_test(NAME node_tool.crash
         COMMAND node_tool_stress $<TARGET_FILE:morvo> --gtest_filter=NodeToolStress.KilledAtRandom*)
set_tests_properties(node_tool.contention node_tool.crash PROPERTIES LABELS slow TIMEOUT 1200)
