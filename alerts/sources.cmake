# Notifications, tray and the device overview: windows, their sources go to doorlinx_gui, e.g.
#   target_sources(doorlinx_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Foo.cpp ${CMAKE_CURRENT_LIST_DIR}/Foo.h)
