# The DOS release, as DOS software travels: the FreeDOS package QUORVEL.ZIP and the 1.44 MB
# floppy image QUORVEL.IMG, both in build/dos-release/ (tools/dos_release.py makes them). Built
# with everything else where QUORVEL.COM is built and mtools and Python are there; installed
# beside QUORVEL.COM, so the Debian package carries them too.
if(NOT TARGET QUORVEL_COM)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter)
find_program(MFORMAT_PROGRAM mformat)
find_program(MCOPY_PROGRAM mcopy)
if(NOT Python3_Interpreter_FOUND OR NOT MFORMAT_PROGRAM OR NOT MCOPY_PROGRAM)
  message(NOTICE "The DOS release (QUORVEL.ZIP, QUORVEL.IMG) is not built: it needs Python 3 "
                 "and mtools")
  return()
endif()

# The release's date is the changelog's: "Thu, 31 Dec 2026 12:00:00 +0000" becomes 2026-12-31.
file(READ ${PROJECT_SOURCE_DIR}/packaging/changelog.in changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                       ${PROJECT_SOURCE_DIR}/packaging/changelog.in)
if(NOT changelog MATCHES "\n -- [^\n]*  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9]+)")
  message(FATAL_ERROR "packaging/changelog.in: no date in its first entry's trailer line")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
string(LENGTH "${day}" day_digits)
if(day_digits EQUAL 1)
  set(day 0${day})
endif()
if(month LESS 10)
  set(month 0${month})
endif()
set(QUORVEL_RELEASE_DATE ${year}-${month}-${day})

# "2026 The QUORVEL developers": the authors are the copyright holders.
string(REGEX REPLACE "^[0-9, -]+" "" QUORVEL_AUTHOR "${QUORVEL_COPYRIGHT}")

set(release_dir ${CMAKE_BINARY_DIR}/dos-release)
set(staged ${release_dir}/staged)
# DOS text files end their lines with CR LF.
configure_file(${PROJECT_SOURCE_DIR}/packaging/dos/QUORVEL.LSM.in ${staged}/QUORVEL.LSM @ONLY
               NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${staged}/LICENSE.TXT @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/packaging/dos/README.TXT.in ${staged}/README.utf8 @ONLY)

# The sources that go into SOURCE/QUORVEL/SOURCES.ZIP: the tree as the repository holds it,
# without what running its scripts in place leaves behind.
file(GLOB_RECURSE sources CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/bench/* ${PROJECT_SOURCE_DIR}/cmake/* ${PROJECT_SOURCE_DIR}/docs/*
     ${PROJECT_SOURCE_DIR}/fuzz/* ${PROJECT_SOURCE_DIR}/packaging/* ${PROJECT_SOURCE_DIR}/src/*
     ${PROJECT_SOURCE_DIR}/tests/* ${PROJECT_SOURCE_DIR}/tools/* ${PROJECT_SOURCE_DIR}/.ci/*)
list(FILTER sources EXCLUDE REGEX "(^|/)__pycache__/|\\.pyc$")
list(APPEND sources .clang-format .gitignore CMakeLists.txt LICENSE README.md)
list(SORT sources)
string(REPLACE ";" "\n" source_lines "${sources}")
file(WRITE ${staged}/sources.txt "${source_lines}\n")
list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE source_paths)

set(package ${release_dir}/QUORVEL.ZIP)
set(floppy ${release_dir}/QUORVEL.IMG)
set(script ${PROJECT_SOURCE_DIR}/tools/dos_release.py)
add_custom_command(
  OUTPUT ${package} ${floppy}
  COMMAND ${Python3_EXECUTABLE} ${script} --program ${CMAKE_BINARY_DIR}/QUORVEL.COM
          --staged ${staged} --sources ${PROJECT_SOURCE_DIR} --name quorvel-${PROJECT_VERSION}
          --date ${QUORVEL_RELEASE_DATE} --mformat ${MFORMAT_PROGRAM} --mcopy ${MCOPY_PROGRAM}
          --package ${package} --floppy ${floppy}
  DEPENDS ${script} ${CMAKE_BINARY_DIR}/QUORVEL.COM ${staged}/QUORVEL.LSM ${staged}/LICENSE.TXT
          ${staged}/README.utf8 ${staged}/sources.txt ${source_paths}
  COMMENT "Making the DOS release: QUORVEL.ZIP and QUORVEL.IMG"
  VERBATIM)
add_custom_target(dos_release ALL DEPENDS ${package} ${floppy})
add_dependencies(dos_release QUORVEL_COM)
install(FILES ${package} ${floppy} DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel)

if(BUILD_TESTING)
  add_test(NAME install.dos_release
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/dos_release_test.py
                   --build ${CMAKE_BINARY_DIR} --version ${PROJECT_VERSION})
  set_tests_properties(install.dos_release PROPERTIES LABELS "install;dos" TIMEOUT 120)
endif()
