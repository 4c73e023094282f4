# The event stream: widget-free.
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/cEventStream.cpp ${CMAKE_CURRENT_LIST_DIR}/cEventStream.h)
