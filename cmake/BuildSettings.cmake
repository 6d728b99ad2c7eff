# Reads config/.env (KEY=VALUE lines, '#' comments) and, when present, the untracked
# config/.env.local, whose values win. Every key becomes a CMake variable of the same name;
# Vite reads the same files (vite.config.ts), so both halves of the program agree on hosts and keys.
function(torvanel_read_env file)
  if(NOT EXISTS ${file})
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#" OR NOT line MATCHES "=")
      continue()
    endif()
    string(REGEX MATCH "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]*=(.*)$" _ "${line}")
    if(CMAKE_MATCH_1)
      string(STRIP "${CMAKE_MATCH_2}" value)
      set(${CMAKE_MATCH_1} "${value}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

torvanel_read_env(${CMAKE_SOURCE_DIR}/config/.env)
torvanel_read_env(${CMAKE_SOURCE_DIR}/config/.env.local)
