# widgets/, all doorlinx_gui: what several GUI folders share: the form scaling, dialog placement and helpers, the style sheets.
target_sources(doorlinx_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Accessibility.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Accessibility.h
  ${CMAKE_CURRENT_LIST_DIR}/Contrast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Contrast.h
  ${CMAKE_CURRENT_LIST_DIR}/DialogPlacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DialogPlacement.h
  ${CMAKE_CURRENT_LIST_DIR}/Dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Dialogs.h
  ${CMAKE_CURRENT_LIST_DIR}/StyleSheets.h
  ${CMAKE_CURRENT_LIST_DIR}/cFormScale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cFormScale.h
  ${CMAKE_CURRENT_LIST_DIR}/cPressGuard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cPressGuard.h
  ${CMAKE_CURRENT_LIST_DIR}/cWindowSight.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cWindowSight.h
)
# On X11 a window learns from the server when it is wholly covered (libxcb, which Qt's own X11
# platform uses); elsewhere the platform's exposure alone counts.
find_path(DOORLINX_XCB_INCLUDE_DIR xcb/xcb.h)
find_library(DOORLINX_XCB_LIBRARY xcb)
if(DOORLINX_XCB_INCLUDE_DIR AND DOORLINX_XCB_LIBRARY AND UNIX AND NOT APPLE)
  target_compile_definitions(doorlinx_gui PRIVATE DOORLINX_HAVE_XCB)
  target_include_directories(doorlinx_gui PRIVATE ${DOORLINX_XCB_INCLUDE_DIR})
  target_link_libraries(doorlinx_gui PUBLIC ${DOORLINX_XCB_LIBRARY})
endif()
