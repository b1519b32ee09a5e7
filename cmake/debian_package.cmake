# `cpack -G DEB` in a build directory makes the Debian package of everything
# `cmake --install` puts in place, under /usr: every program and manual page
# with an install rule is in it without being named here.

# The Maintainer field. Debian's own tools take it from DEBFULLNAME and
# DEBEMAIL; whoever builds a package for others sets one of those or this.
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if("$ENV{DEBEMAIL}" MATCHES "<")
    set(vorlan_default_maintainer "$ENV{DEBEMAIL}")
  elseif(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(vorlan_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(vorlan_default_maintainer "vorlan packager <$ENV{DEBEMAIL}>")
  endif()
else()
  set(vorlan_default_maintainer "vorlan packager <packager@example.org>")
endif()
# Build directories configured before kept an address on localhost, which no
# mail reaches; it gives way to the default.
if(VORLAN_PACKAGE_MAINTAINER STREQUAL "vorlan maintainers <vorlan@localhost>")
  unset(VORLAN_PACKAGE_MAINTAINER CACHE)
endif()
set(VORLAN_PACKAGE_MAINTAINER "${vorlan_default_maintainer}" CACHE STRING
    "Maintainer field of the Debian package (default: DEBFULLNAME <DEBEMAIL>)")
if(VORLAN_PACKAGE_MAINTAINER MATCHES "@example\\.org>")
  message(STATUS "Debian package maintainer is a placeholder: set DEBFULLNAME and DEBEMAIL, "
                 "or -DVORLAN_PACKAGE_MAINTAINER=\"Name <address>\", before packaging for others")
endif()

# The program's version; Debian sorts a "b" (beta) after the release it
# leads up to unless a "~" stands in front of it.
if(DEFINED VORLAN_VERSION)
  set(VORLAN_PACKAGE_UPSTREAM_VERSION ${VORLAN_VERSION})
else()
  set(VORLAN_PACKAGE_UPSTREAM_VERSION ${PROJECT_VERSION})
endif()
string(REGEX REPLACE "([0-9])([a-z]+[0-9]*)$" "\\1~\\2" VORLAN_DEBIAN_VERSION
       "${VORLAN_PACKAGE_UPSTREAM_VERSION}")

# The changelog and copyright files every Debian package carries, the
# changelog compressed as Debian's tools leave it. SOURCE_DATE_EPOCH, when
# set, dates the changelog entry (reproducible builds).
string(TIMESTAMP VORLAN_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
if(VORLAN_GZIP)
  set(vorlan_changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  add_custom_command(OUTPUT ${vorlan_changelog}
    COMMAND ${VORLAN_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/debian/changelog > ${vorlan_changelog}
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog VERBATIM)
  add_custom_target(vorlan_changelog ALL DEPENDS ${vorlan_changelog})
  install(FILES ${vorlan_changelog} ${CMAKE_SOURCE_DIR}/cmake/debian/copyright
          DESTINATION share/doc/vorlan)
else()
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog ${CMAKE_SOURCE_DIR}/cmake/debian/copyright
          DESTINATION share/doc/vorlan)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlan)
set(CPACK_PACKAGE_VERSION ${VORLAN_PACKAGE_UPSTREAM_VERSION})
set(CPACK_DEBIAN_PACKAGE_VERSION ${VORLAN_DEBIAN_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Echomail tosser and scanner for Hudson message bases")
# One string: a CMake list would join its parts with ";".
set(CPACK_PACKAGE_DESCRIPTION
    "vorlan tosses FidoNet-technology echomail from packets and mail bundles into a
Hudson message base, forwards it to the other nodes of each area, exports new
local messages and packs the outbound mail into bundles. vlcheck checks and
repairs its duplicate database; vlshow shows packets, stored messages, the
message base and the duplicate database in words; vlpost writes a local
echomail or netmail message; vlpack purges and packs the message base.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VORLAN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The front-ends run the Debian archivers; vorlan itself works without them
# for loose packets, so they are recommended, not required.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip, unzip, lhasa, arj, arc | nomarch")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jlha-utils")
include(CPack)

# The package, unpacked into a scratch root, runs from the files it installs.
if(VORLAN_TESTS)
  find_program(VORLAN_DPKG_DEB dpkg-deb)
  find_program(VORLAN_LINTIAN lintian)
  find_package(Python3 COMPONENTS Interpreter)
  if(VORLAN_DPKG_DEB AND CMAKE_CPACK_COMMAND AND Python3_Interpreter_FOUND)
    add_test(NAME debian_package
             COMMAND sh ${CMAKE_SOURCE_DIR}/tests/package/package_test.sh
                     ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${CMAKE_CPACK_COMMAND}
                     "${VORLAN_LINTIAN}")
    set_tests_properties(debian_package PROPERTIES TIMEOUT 900)
  endif()
endif()
