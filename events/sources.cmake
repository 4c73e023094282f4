# The event stream: widget-free, its sources go to doorlinx_core, e.g.
#   target_sources(doorlinx_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Foo.cpp ${CMAKE_CURRENT_LIST_DIR}/Foo.h)
