# Where an installation puts everything besides the programs (their install
# rules sit beside their targets): manual pages, documentation and the example
# system. The archiver front-ends go to libexec/vorlan (tools/frontends).

# Manual pages are installed compressed, as Debian's man expects them: every
# page in man/, named NAME.SECTION.
find_program(VORLAN_GZIP gzip)
file(GLOB vorlan_man_pages CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/man
     ${CMAKE_SOURCE_DIR}/man/*.[1-9])
set(vorlan_man_outputs)
foreach(page ${vorlan_man_pages})
  # The version in the page header is filled in from the build's.
  set(src ${CMAKE_BINARY_DIR}/man/${page})
  configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${src} @ONLY)
  if(VORLAN_GZIP)
    set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${VORLAN_GZIP} -9 -n -c ${src} > ${out}
      DEPENDS ${src} VERBATIM)
  else()
    set(out ${src})
  endif()
  list(APPEND vorlan_man_outputs ${out})
  string(REGEX MATCH "[0-9]$" section ${page})
  install(FILES ${out} DESTINATION share/man/man${section})
endforeach()
add_custom_target(vorlan_man_pages ALL DEPENDS ${vorlan_man_outputs})

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/vorlan)
if(EXISTS ${CMAKE_SOURCE_DIR}/examples)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION share/doc/vorlan/examples)
endif()
