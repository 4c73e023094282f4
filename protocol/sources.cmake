# protocol/, all doorlinx_core (no widget): the wire format, one intercom, and its states as the operator reads them.
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FrameCodec.cpp ${CMAKE_CURRENT_LIST_DIR}/FrameCodec.h
  ${CMAKE_CURRENT_LIST_DIR}/cEventKind.h
  ${CMAKE_CURRENT_LIST_DIR}/DisplayTexts.cpp ${CMAKE_CURRENT_LIST_DIR}/DisplayTexts.h
  ${CMAKE_CURRENT_LIST_DIR}/cWatchdog.cpp ${CMAKE_CURRENT_LIST_DIR}/cWatchdog.h
  ${CMAKE_CURRENT_LIST_DIR}/SIP_Device.cpp ${CMAKE_CURRENT_LIST_DIR}/SIP_Device.h)
