# net/, all doorlinx_core (no widget): the one UDP socket.
target_sources(doorlinx_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/cUdpHandler.cpp ${CMAKE_CURRENT_LIST_DIR}/cUdpHandler.h)
