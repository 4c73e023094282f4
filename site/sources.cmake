# The site engine: the devices of Doorlinx.ini and everything that talks to them, without a widget.
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cSite.cpp ${CMAKE_CURRENT_LIST_DIR}/cSite.h)
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp ${CMAKE_CURRENT_LIST_DIR}/CommandLine.h)
