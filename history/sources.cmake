# The event history: its SQLite store goes to doorlinx_core, its windows to doorlinx_gui, e.g.
#   target_sources(doorlinx_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Store.cpp ${CMAKE_CURRENT_LIST_DIR}/Store.h)
#   target_sources(doorlinx_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Window.cpp ${CMAKE_CURRENT_LIST_DIR}/Window.h)
