# The Windows executable's resources and subsystem: a GUI program (no console
# window) with its manifest, icon 129 and version information.
set(TARNWICK_VERSION "1.0.0" CACHE STRING "The installer's version (major.minor.patch)")
if(NOT TARNWICK_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "TARNWICK_VERSION must be major.minor.patch, not '${TARNWICK_VERSION}'")
endif()
string(REPLACE "." "," TARNWICK_VERSION_COMMAS "${TARNWICK_VERSION},0")
set(TARNWICK_VERSION_QUAD "${TARNWICK_VERSION}.0")

set(_res_dir ${CMAKE_CURRENT_BINARY_DIR}/resources)
set(TARNWICK_MANIFEST_FILE ${_res_dir}/tarnwick.manifest)
set(TARNWICK_ICON_FILE ${_res_dir}/tarnwick.ico)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnwick.manifest ${TARNWICK_MANIFEST_FILE} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnwick.rc.in ${_res_dir}/tarnwick.rc @ONLY)

# The icon from the skin's own picture, in the sizes Windows shows.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(_icon_svg ${CMAKE_SOURCE_DIR}/skin_anima/art/icon.svg)
set(_icon_args)
set(_icon_pngs)
foreach(size 16 24 32 48 64 256)
  set(png ${_res_dir}/icon-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${RSVG_CONVERT} --format=png -w ${size} -h ${size} -o ${png} ${_icon_svg}
    DEPENDS ${_icon_svg}
    COMMENT "Rendering the program icon at ${size} pixels")
  list(APPEND _icon_args ${size} ${png})
  list(APPEND _icon_pngs ${png})
endforeach()
add_custom_command(OUTPUT ${TARNWICK_ICON_FILE}
  COMMAND sh ${CMAKE_SOURCE_DIR}/tools/windows/make-icon.sh ${TARNWICK_ICON_FILE} ${_icon_args}
  DEPENDS ${_icon_pngs} ${CMAKE_SOURCE_DIR}/tools/windows/make-icon.sh
  COMMENT "Building the program icon")
add_custom_target(tarnwick_icon DEPENDS ${TARNWICK_ICON_FILE})

target_sources(tarnwick PRIVATE ${_res_dir}/tarnwick.rc)
set_source_files_properties(${_res_dir}/tarnwick.rc PROPERTIES
                            OBJECT_DEPENDS "${TARNWICK_ICON_FILE};${TARNWICK_MANIFEST_FILE}")
add_dependencies(tarnwick tarnwick_icon)
set_target_properties(tarnwick PROPERTIES WIN32_EXECUTABLE ON)
# libcurl is loaded from the executable's own folder when the download starts.
tarnwick_ship_curl(tarnwick)
