# expert/, all doorlinx_gui: the advanced controls window and its spin boxes.
target_sources(doorlinx_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cAdvancedControls.cpp ${CMAKE_CURRENT_LIST_DIR}/cAdvancedControls.h
  ${CMAKE_CURRENT_LIST_DIR}/cAlphabetSpinBox.cpp ${CMAKE_CURRENT_LIST_DIR}/cAlphabetSpinBox.h
  ${CMAKE_CURRENT_LIST_DIR}/cSymbolSpinBox.cpp ${CMAKE_CURRENT_LIST_DIR}/cSymbolSpinBox.h
  ${CMAKE_CURRENT_LIST_DIR}/cHexSpinBox.cpp ${CMAKE_CURRENT_LIST_DIR}/cHexSpinBox.h
  ${CMAKE_CURRENT_LIST_DIR}/cLimitedHexSpinBox.cpp ${CMAKE_CURRENT_LIST_DIR}/cLimitedHexSpinBox.h)
