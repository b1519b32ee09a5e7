# `cpack -G DEB` in a build directory makes the Debian package of everything
# `cmake --install` puts in place, under /usr.
set(VORLAN_PACKAGE_MAINTAINER "vorlan maintainers <vorlan@localhost>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Echomail tosser and scanner for Hudson message bases")
set(CPACK_PACKAGE_DESCRIPTION
    "vorlan tosses FidoNet-technology echomail from packets and mail bundles into a\n"
    "Hudson message base, forwards it to the other nodes of each area, exports new\n"
    "local messages and packs the outbound mail into bundles. vlcheck checks and\n"
    "repairs its duplicate database; vlshow shows packets, stored messages, the\n"
    "message base and the duplicate database in words; vlpack purges and packs\n"
    "the message base.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VORLAN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The front-ends run the Debian archivers; vorlan itself works without them
# for loose packets, so they are recommended, not required.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip, unzip, lhasa, arj, arc | nomarch")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jlha-utils")
include(CPack)

# The package, unpacked into a scratch root, runs from the files it installs.
if(VORLAN_TESTS)
  find_program(VORLAN_DPKG_DEB dpkg-deb)
  find_package(Python3 COMPONENTS Interpreter)
  if(VORLAN_DPKG_DEB AND CMAKE_CPACK_COMMAND AND Python3_Interpreter_FOUND)
    add_test(NAME debian_package
             COMMAND sh ${CMAKE_SOURCE_DIR}/tests/package/package_test.sh
                     ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${CMAKE_CPACK_COMMAND})
    set_tests_properties(debian_package PROPERTIES TIMEOUT 900)
  endif()
endif()
