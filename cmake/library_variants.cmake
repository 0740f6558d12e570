# A second build of one of the project's libraries, for tests only: the same
# sources, include folders, options and libraries, with one more compile
# definition, and with the same variant of each project library it links. The
# programs link the plain builds, so what the definition turns on never ships.
#   morvo_library_variant(TARGET SUFFIX DEFINITION)
# makes TARGET${SUFFIX} with DEFINITION defined for it and for whatever links it.
function(morvo_library_variant target suffix definition)
  set(variant ${target}${suffix})
  get_target_property(sources ${target} SOURCES)
  add_library(${variant} STATIC ${sources})
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                   INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_LINK_OPTIONS
                   LINK_LIBRARIES INTERFACE_LINK_LIBRARIES LINKER_LANGUAGE)
    get_target_property(value ${target} ${property})
    if(NOT value)
      continue()
    endif()
    if(property MATCHES "LINK_LIBRARIES$")
      set(mapped)
      foreach(library ${value})
        if(library MATCHES "^morvo_" AND TARGET ${library}${suffix})
          set(library ${library}${suffix})
        endif()
        list(APPEND mapped ${library})
      endforeach()
      set(value ${mapped})
    endif()
    set_property(TARGET ${variant} PROPERTY ${property} "${value}")
  endforeach()
  target_compile_definitions(${variant} PUBLIC ${definition})
endfunction()
