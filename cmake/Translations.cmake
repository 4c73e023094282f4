# Captions in other languages: translations/doorlinx_<lang>.ts, compiled into doorlinx_gui's resources
# under :/i18n, so the client and the tests load the same files. After changing captions:
#   cmake --build build --target update_translations   (refreshes the .ts files from the sources)
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)
set(DOORLINX_TS_FILES ${PROJECT_SOURCE_DIR}/translations/doorlinx_de.ts)
# Captions of both libraries (the status model's column titles are in doorlinx_core).
get_target_property(_core_sources doorlinx_core SOURCES)
get_target_property(_gui_sources doorlinx_gui SOURCES)
qt_add_translations(doorlinx_gui
  TS_FILES ${DOORLINX_TS_FILES}
  SOURCES ${_core_sources} ${_gui_sources}
  RESOURCE_PREFIX /i18n
  # No line numbers and no obsolete entries: the files change only when a caption does.
  LUPDATE_OPTIONS -locations none -no-obsolete)

# Every caption translated, and the .ts files in step with the sources.
add_test(NAME translations_complete
  COMMAND bash ${PROJECT_SOURCE_DIR}/translations/check_complete.sh $<TARGET_FILE:Qt6::lupdate>
    ${CMAKE_BINARY_DIR}/.lupdate/doorlinx_gui_project.cmake ${Qt6LinguistTools_DIR}/GenerateLUpdateProject.cmake
    ${DOORLINX_TS_FILES})

# The headless program links no doorlinx_gui: the compiled translations go into its own resources.
set(_qm_files)
foreach(_ts ${DOORLINX_TS_FILES})
  get_filename_component(_base ${_ts} NAME_WE)
  list(APPEND _qm_files ${CMAKE_BINARY_DIR}/${_base}.qm)
endforeach()
set_source_files_properties(${_qm_files} PROPERTIES GENERATED TRUE)
set(DOORLINX_QM_FILES ${_qm_files})
