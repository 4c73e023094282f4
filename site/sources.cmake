# The site engine: the devices of Doorlinx.ini and everything that talks to them, without a widget.
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cSite.cpp ${CMAKE_CURRENT_LIST_DIR}/cSite.h)
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp ${CMAKE_CURRENT_LIST_DIR}/CommandLine.h)
# Desks: the gateway that serves them and a desk's link to it, over the broker.
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DeskProtocol.cpp ${CMAKE_CURRENT_LIST_DIR}/DeskProtocol.h
  ${CMAKE_CURRENT_LIST_DIR}/cDeskGateway.cpp ${CMAKE_CURRENT_LIST_DIR}/cDeskGateway.h
  ${CMAKE_CURRENT_LIST_DIR}/cDeskLink.cpp ${CMAKE_CURRENT_LIST_DIR}/cDeskLink.h)
