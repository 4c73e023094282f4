# events/, all doorlinx_core (no widget): the event stream, and the command line of both programs
# with the event line a headless run prints.
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/cEventStream.cpp ${CMAKE_CURRENT_LIST_DIR}/cEventStream.h
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp ${CMAKE_CURRENT_LIST_DIR}/CommandLine.h)
