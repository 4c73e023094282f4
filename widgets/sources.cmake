# widgets/, all doorlinx_gui: what several GUI folders share: the form scaling, dialog placement and helpers, the style sheets.
target_sources(doorlinx_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DialogPlacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DialogPlacement.h
  ${CMAKE_CURRENT_LIST_DIR}/Dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Dialogs.h
  ${CMAKE_CURRENT_LIST_DIR}/StyleSheets.h
  ${CMAKE_CURRENT_LIST_DIR}/cFormScale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cFormScale.h
)
