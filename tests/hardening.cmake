# The built programs carry the hardening the build asks for: readelf must show full
# RELRO (GNU_RELRO and BIND_NOW), a position-independent executable (type DYN) and
# stack canaries (__stack_chk_fail). Fortified calls are not looked for: whether a
# program has any depends on which libc calls its code happens to make. And they
# carry none of the tests' hooks: nm finds no symbol of them.
if(CMAKE_SCRIPT_MODE_FILE)
  # Run as a script (cmake -P) by the test below. Inputs: READELF, NM, PROGRAMS.
  set(failed FALSE)
  foreach(program ${PROGRAMS})
    execute_process(COMMAND ${READELF} -W -d -l --dyn-syms ${program}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(SEND_ERROR "${program}: readelf failed: ${err}")
      set(failed TRUE)
      continue()
    endif()
    foreach(check "GNU_RELRO;a read-only segment for relocations (GNU_RELRO)"
                  "\\((BIND_NOW|FLAGS)\\)[^\n]*NOW;binding at start (BIND_NOW or FLAGS NOW)"
                  "Elf file type is DYN;a position-independent executable (type DYN)"
                  " __stack_chk_fail;stack canaries (__stack_chk_fail)")
      list(GET check 0 pattern)
      list(GET check 1 what)
      if(out MATCHES "${pattern}")
        message(STATUS "${program}: ${what}")
      else()
        message(SEND_ERROR "${program}: no ${what}")
        set(failed TRUE)
      endif()
    endforeach()
    execute_process(COMMAND ${NM} -C ${program} OUTPUT_VARIABLE symbols ERROR_QUIET)
    if(symbols MATCHES "fault_injection|button_rect|g_buttons")
      message(SEND_ERROR "${program}: carries a test hook (${CMAKE_MATCH_0})")
      set(failed TRUE)
    elseif(symbols STREQUAL "")
      message(SEND_ERROR "${program}: nm lists no symbols")
      set(failed TRUE)
    else()
      message(STATUS "${program}: no test hooks")
    endif()
  endforeach()
  if(failed)
    message(FATAL_ERROR "hardening missing")
  endif()
  return()
endif()

if(MORVO_HARDENED)
  find_program(READELF NAMES readelf ${CMAKE_READELF} REQUIRED)
  find_program(NM NAMES nm ${CMAKE_NM} REQUIRED)
  set(hardened_programs $<TARGET_FILE:morvo>)
  if(TARGET morvo-wallet)
    list(APPEND hardened_programs $<TARGET_FILE:morvo-wallet>)
  endif()
  add_test(NAME hardening
           COMMAND ${CMAKE_COMMAND} -DREADELF=${READELF} -DNM=${NM} "-DPROGRAMS=${hardened_programs}"
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/hardening.cmake)
endif()
