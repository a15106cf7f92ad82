# Layering check (cmake -DVORN_ROOT=<source folder> -P cmake/check_layering.cmake): the program (src/)
# includes only its own headers, each subsystem only its own and those of the layers below it; the
# virtual board (vboard/) and our OS layer (osa/) include their own headers and src/platform, the seam
# they share with the program, and nothing else of the project. A quoted include is looked up beside
# the including file, then from each root it may use. The build runs it before it compiles anything,
# so that an include against the layers fails the build.
# SPDX-License-Identifier: MIT

# The subsystems of src/, lowest first. A file of one includes from its own folder and the folders
# before it in this list; a file directly in src/ (main.cpp) from any.
set(VORN_LAYERS platform core devices burst events stats pattern measure judge results run console)
list(JOIN VORN_LAYERS " < " VORN_LAYER_ORDER)

# FOLDER's includes must land in a file whose path matches ALLOWED; ROOTS are its include folders.
function(vorn_check_folder FOLDER ALLOWED)
  set(ROOTS ${ARGN})
  file(GLOB_RECURSE FILES "${VORN_ROOT}/${FOLDER}/*.h" "${VORN_ROOT}/${FOLDER}/*.cpp")
  foreach(FILE IN LISTS FILES)
    file(STRINGS "${FILE}" INCLUDES REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    get_filename_component(DIR "${FILE}" DIRECTORY)
    file(RELATIVE_PATH WHERE "${VORN_ROOT}" "${FILE}")
    # A file of a subsystem answers to its layer; one directly in src/ to the folder's rule.
    set(FILE_ALLOWED "${ALLOWED}")
    set(LABEL "${FOLDER}")
    if(FOLDER STREQUAL "src" AND WHERE MATCHES "^src/([^/]+)/")
      set(LAYER "${CMAKE_MATCH_1}")
      list(FIND VORN_LAYERS "${LAYER}" RANK)
      if(RANK LESS 0)
        message(SEND_ERROR "${WHERE}: src/${LAYER}/ is not in the layer list of cmake/check_layering.cmake")
        continue()
      endif()
      list(SUBLIST VORN_LAYERS 0 ${RANK} BELOW)
      list(APPEND BELOW "${LAYER}")
      list(JOIN BELOW "|" BELOW)
      set(FILE_ALLOWED "^src/(${BELOW})/")
      set(LABEL "src/${LAYER}")
    endif()
    foreach(LINE IN LISTS INCLUDES)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" NAME "${LINE}")
      set(FOUND "")
      foreach(ROOT IN ITEMS "${DIR}" ${ROOTS})
        if(NOT FOUND AND EXISTS "${ROOT}/${NAME}")
          set(FOUND "${ROOT}/${NAME}")
        endif()
      endforeach()
      if(NOT FOUND)
        message(SEND_ERROR "${WHERE}: \"${NAME}\" is outside what ${LABEL}/ may include")
        continue()
      endif()
      file(REAL_PATH "${FOUND}" FOUND)
      file(RELATIVE_PATH REL "${VORN_ROOT}" "${FOUND}")
      if(NOT REL MATCHES "${FILE_ALLOWED}")
        message(SEND_ERROR "${WHERE}: \"${NAME}\" is ${REL}, outside what ${LABEL}/ may include (layers: ${VORN_LAYER_ORDER})")
      endif()
    endforeach()
  endforeach()
endfunction()

vorn_check_folder(src "^src/" "${VORN_ROOT}/src")
vorn_check_folder(vboard "^(vboard|src/platform)/" "${VORN_ROOT}/vboard" "${VORN_ROOT}/src")
vorn_check_folder(osa "^(osa|src/platform)/" "${VORN_ROOT}/osa" "${VORN_ROOT}/src")
