# Where an installation puts everything besides the programs (their install
# rules sit beside their targets): manual pages, documentation and the example
# system. The archiver front-ends go to libexec/vorlan (tools/frontends).
install(FILES ${CMAKE_SOURCE_DIR}/man/vorlan.8 ${CMAKE_SOURCE_DIR}/man/vlcheck.8
        DESTINATION share/man/man8)
install(FILES ${CMAKE_SOURCE_DIR}/man/vlshow.1 DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/vorlan)
if(EXISTS ${CMAKE_SOURCE_DIR}/examples)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION share/doc/vorlan/examples)
endif()
