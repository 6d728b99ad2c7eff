# Runs the Vite build when any web source changes. The stamp is dist/index.html, which every build writes.
file(GLOB_RECURSE TORVANEL_WEB_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/web/*
  ${CMAKE_SOURCE_DIR}/config/.env*)
set(TORVANEL_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)
set(TORVANEL_DIST_STAMP ${TORVANEL_DIST_DIR}/index.html)
add_custom_command(
  OUTPUT ${TORVANEL_DIST_STAMP}
  COMMAND npm run --silent build
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DEPENDS ${TORVANEL_WEB_SOURCES}
    ${CMAKE_SOURCE_DIR}/package.json ${CMAKE_SOURCE_DIR}/vite.config.ts
  COMMENT "Building the web interface (vite)"
  VERBATIM)
add_custom_target(web_dist DEPENDS ${TORVANEL_DIST_STAMP})
