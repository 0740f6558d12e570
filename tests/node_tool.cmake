# The node tool's own tests: programs that run the built morvo in temporary
# working directories. The first argument of each is the path of morvo. They start
# morvo through fork and exec; scripts/test-windows runs the Linux-built checks
# against morvo.exe under Wine.
if(WIN32)
  return()
endif()
foreach(driver node_tool_checks node_tool_stress node_tool_faults)
  add_executable(${driver} ${CMAKE_CURRENT_SOURCE_DIR}/${driver}.cpp)
  target_include_directories(${driver} PRIVATE ${CMAKE_SOURCE_DIR}/ledger/src ${CMAKE_CURRENT_SOURCE_DIR}
                             ${CMAKE_BINARY_DIR}/node/generated)
  target_link_libraries(${driver} PRIVATE morvo_view_and_send morvo_ledger GTest::gtest)
  add_dependencies(${driver} morvo)
endforeach()

add_test(NAME node_tool.behaviour COMMAND node_tool_checks $<TARGET_FILE:morvo>)
set_tests_properties(node_tool.behaviour PROPERTIES TIMEOUT 600)

add_test(NAME node_tool.contention
         COMMAND node_tool_stress $<TARGET_FILE:morvo> --gtest_filter=NodeToolStress.Contention)
add_test(NAME node_tool.crash
         COMMAND node_tool_stress $<TARGET_FILE:morvo> --gtest_filter=NodeToolStress.KilledAtRandom*)
set_tests_properties(node_tool.contention node_tool.crash PROPERTIES LABELS slow TIMEOUT 1200)

# Faults at every system call that touches dane, and in the allocator, injected
# from outside by a preloaded library (fault_preload.c), one command per test.
# Left out of the sanitizer build, whose runtime must come first among the
# libraries and replaces the allocator itself.
if(NOT MORVO_SANITIZE)
  add_library(morvo_fault_preload MODULE ${CMAKE_CURRENT_SOURCE_DIR}/fault_preload.c)
  target_link_libraries(morvo_fault_preload PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(node_tool_faults morvo_fault_preload)
  foreach(command Send BlockTwo Seed Init InitMakesDaneDurable ASaveThatLostItsLockChangesNothing)
    add_test(NAME node_tool.faults.${command}
             COMMAND node_tool_faults $<TARGET_FILE:morvo> $<TARGET_FILE:morvo_fault_preload>
                     --gtest_filter=NodeToolFaults.${command})
  endforeach()
  set_tests_properties(node_tool.faults.Send node_tool.faults.BlockTwo node_tool.faults.Seed node_tool.faults.Init
                       node_tool.faults.InitMakesDaneDurable PROPERTIES LABELS faults TIMEOUT 600)
endif()
