# monitor/: the status messages and the log files.
# doorlinx_core (no widget): the status model, its filter proxy, the log writer.
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cDeviceFilterProxy.cpp ${CMAKE_CURRENT_LIST_DIR}/cDeviceFilterProxy.h
  ${CMAKE_CURRENT_LIST_DIR}/cLogger.cpp ${CMAKE_CURRENT_LIST_DIR}/cLogger.h
  ${CMAKE_CURRENT_LIST_DIR}/cStatusMessageModel.cpp ${CMAKE_CURRENT_LIST_DIR}/cStatusMessageModel.h)
# doorlinx_gui: the status window, its row delegate and header.
target_sources(doorlinx_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cStatusRowPainter.cpp ${CMAKE_CURRENT_LIST_DIR}/cStatusRowPainter.h
  ${CMAKE_CURRENT_LIST_DIR}/cStatusRowHeader.cpp ${CMAKE_CURRENT_LIST_DIR}/cStatusRowHeader.h
  ${CMAKE_CURRENT_LIST_DIR}/cStatusWindow.cpp ${CMAKE_CURRENT_LIST_DIR}/cStatusWindow.h)
