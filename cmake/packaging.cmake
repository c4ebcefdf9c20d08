# What `cmake --install` puts beside bin/quorvel (installed by src/run) and
# share/quorvel/QUORVEL.COM (src/dos_machine), and the Debian package that `cpack -G DEB` makes of it.

# The man page and the changelog go out compressed as Debian wants them: gzip -9n, which leaves
# out the name and time, so that the same sources give the same package.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(quorvel_gzipped source name)
  set(plain ${CMAKE_BINARY_DIR}/gzipped/${name})
  configure_file(${source} ${plain} @ONLY)
  add_custom_command(OUTPUT ${plain}.gz
                     COMMAND ${GZIP_PROGRAM} -9nkf ${plain}
                     DEPENDS ${plain}
                     VERBATIM)
  add_custom_target(${name}_gz ALL DEPENDS ${plain}.gz)
endfunction()

quorvel_gzipped(${PROJECT_SOURCE_DIR}/docs/quorvel.1.in quorvel.1)
quorvel_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog.in changelog)
install(FILES ${CMAKE_BINARY_DIR}/gzipped/quorvel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The machine-readable copyright file, with the licence text of LICENSE (cmake/licence.cmake).
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/copyright
              ${CMAKE_BINARY_DIR}/gzipped/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "QUORVEL")
set(CPACK_PACKAGE_CONTACT "${QUORVEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "installer of the DOS driver TARPIN.SYS into CONFIG.SYS")
# One string, each line at most 80 columns; a line of "." is an empty line of the description.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "QUORVEL installs the device driver TARPIN.SYS into the CONFIG.SYS of a DOS\n"
       "drive. It finds the first DEVICE line and a line that already loads the\n"
       "driver, places a new Device= line, lets the driver's parameters be edited,\n"
       "and keeps the old file as CONFIG.TRP.\n"
       ".\n"
       "This package holds quorvel, which runs QUORVEL on an emulated PC in a Linux\n"
       "terminal. The PC's drives are host directories or FAT12, FAT16 and FAT32\n"
       "disk images: floppy images, volume images and partitioned hard-disk images.\n"
       "A key script runs it without a terminal, from a shell script. The package\n"
       "also holds QUORVEL.COM, the same program for MS-DOS, FreeDOS or DOSBox.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "dosbox, mtools, dosfstools")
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
    # The package is made once, from the tree as built (`cmake --install`, which builds
    # nothing), and then checked by the tests that need it while the others run.
    set(package_work ${CMAKE_BINARY_DIR}/package-test)
    add_test(NAME install.package
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/make_package.py
                     --build ${CMAKE_BINARY_DIR} --cmake ${CMAKE_COMMAND}
                     --cpack ${CMAKE_CPACK_COMMAND} --out ${package_work})
    set_tests_properties(install.package PROPERTIES LABELS install TIMEOUT 300
                         FIXTURES_SETUP quorvel_package SKIP_RETURN_CODE 77)
    add_test(NAME install.destdir_and_package
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/install_test.py
                     --build ${CMAKE_BINARY_DIR} --cmake ${CMAKE_COMMAND}
                     --package ${package_work})
    add_test(NAME install.lintian
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/lintian_test.py
                     --package ${package_work} --version ${PROJECT_VERSION})
    set_tests_properties(install.destdir_and_package install.lintian PROPERTIES
                         LABELS install TIMEOUT 300 FIXTURES_REQUIRED quorvel_package
                         SKIP_RETURN_CODE 77)
  endif()
endif()
