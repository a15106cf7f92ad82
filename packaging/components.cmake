# SPDX-License-Identifier: MIT
# Read by CPack for each package it makes: what each one holds. The .tar.gz holds what a plain install
# puts into its prefix (the program, the manual page, the README, the docs, LICENSE) below one top
# folder; the .deb holds the program's files and Debian's own (the copyright file, which carries the
# licence, the changelog and lintian's overrides), not LICENSE a second time.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL Unspecified debian)
else()
  set(CPACK_COMPONENTS_ALL Unspecified licence)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
