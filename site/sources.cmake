# site/, all doorlinx_core (no widget): the site engine, the devices of Doorlinx.ini and everything
# that talks to them.
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cSite.cpp ${CMAKE_CURRENT_LIST_DIR}/cSite.h)
# Desks: the gateway that serves them and a desk's link to it, over the broker.
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DeskProtocol.cpp ${CMAKE_CURRENT_LIST_DIR}/DeskProtocol.h
  ${CMAKE_CURRENT_LIST_DIR}/cDeskGateway.cpp ${CMAKE_CURRENT_LIST_DIR}/cDeskGateway.h
  ${CMAKE_CURRENT_LIST_DIR}/cDeskLink.cpp ${CMAKE_CURRENT_LIST_DIR}/cDeskLink.h
  ${CMAKE_CURRENT_LIST_DIR}/cDeskHistory.cpp ${CMAKE_CURRENT_LIST_DIR}/cDeskHistory.h)
