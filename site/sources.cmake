# site/, all doorlinx_core (no widget): the site engine, the devices of Doorlinx.ini and everything
# that talks to them.
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cSite.cpp ${CMAKE_CURRENT_LIST_DIR}/cSite.h)
