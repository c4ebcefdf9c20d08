# What `cmake --install` puts beside bin/quorvel (installed by src/terminal) and
# share/quorvel/QUORVEL.COM (src/dos), and the Debian package that `cpack -G DEB` makes of it.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(${PROJECT_SOURCE_DIR}/docs/quorvel.1.in ${CMAKE_BINARY_DIR}/quorvel.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/quorvel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "QUORVEL")
set(CPACK_PACKAGE_CONTACT "QUORVEL developers <quorvel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "installer of the DOS driver TARPIN.SYS into CONFIG.SYS")
set(CPACK_PACKAGE_DESCRIPTION
    "QUORVEL installs the device driver TARPIN.SYS into a DOS drive's CONFIG.SYS. This package "
    "holds quorvel, which runs it on an emulated PC in a Linux terminal with DOS drives kept as "
    "host directories, and QUORVEL.COM for real DOS in /usr/share/quorvel.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS dosbox)
# The shared libraries' packages as dpkg-shlibdeps finds them; without it, those of Debian 12.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libncursesw6 (>= 6), libtinfo6 (>= 6)")
endif()
include(CPack)

if(BUILD_TESTING)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_test(NAME install.destdir_and_package
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/install_test.py
                     --build ${CMAKE_BINARY_DIR} --cmake ${CMAKE_COMMAND} --cpack ${CMAKE_CPACK_COMMAND})
    set_tests_properties(install.destdir_and_package PROPERTIES LABELS install TIMEOUT 300)
  endif()
endif()
