# morvo's bash completion (packaging/morvo.bash-completion), against the built tool's
# --help.
if(TARGET morvo AND NOT WIN32)
  add_test(NAME bash_completion
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/bash_completion_test.sh
                   ${CMAKE_SOURCE_DIR}/packaging/morvo.bash-completion $<TARGET_FILE:morvo>)
endif()
