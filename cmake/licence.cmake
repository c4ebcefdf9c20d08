# The copyright line and licence text of LICENSE, for --version and the package's copyright file.
#   QUORVEL_COPYRIGHT     "2026 The QUORVEL developers"
#   QUORVEL_LICENSE_TEXT  the permission and warranty text, as a copyright file's License field
#                         continues it: each line indented, an empty line written " ."
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${licence}")
set(QUORVEL_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission" permission_at)
string(SUBSTRING "${licence}" ${permission_at} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(QUORVEL_LICENSE_TEXT " ${licence}")
