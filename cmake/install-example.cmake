# SPDX-License-Identifier: GPL-2.0-or-later
# Run at install time: installs the example configuration with its icon line pointing at the
# icon under the prefix actually installed to.
set(icon_dir ${QUORVEL_ICON_DIR})
if(NOT IS_ABSOLUTE "${icon_dir}")
  set(icon_dir ${CMAKE_INSTALL_PREFIX}/${icon_dir})
endif()
set(example_dir ${QUORVEL_EXAMPLE_DIR})
if(NOT IS_ABSOLUTE "${example_dir}")
  set(example_dir ${CMAKE_INSTALL_PREFIX}/${example_dir})
endif()

file(READ ${QUORVEL_EXAMPLE_SOURCE} text)
string(REPLACE "\nicon=/usr/share/icons/hicolor/scalable/apps/" "\nicon=${icon_dir}/" text "${text}")
file(WRITE ${QUORVEL_EXAMPLE_STAGE} "${text}")
file(INSTALL DESTINATION ${example_dir} TYPE FILE FILES ${QUORVEL_EXAMPLE_STAGE})
