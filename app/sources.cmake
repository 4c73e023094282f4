# app/, all doorlinx_gui: the main window, split by concern, and the start-up pieces; main.cpp belongs to the executable.
target_sources(doorlinx_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cCallIndexValidator.h
  ${CMAKE_CURRENT_LIST_DIR}/Doorlinx.cpp ${CMAKE_CURRENT_LIST_DIR}/Doorlinx.h
  ${CMAKE_CURRENT_LIST_DIR}/DoorlinxAdmin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DoorlinxAlerts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DoorlinxAutomation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DoorlinxCalls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DoorlinxDesk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DoorlinxDeviceList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DoorlinxDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DoorlinxFirstStart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FirstStartHelp.cpp ${CMAKE_CURRENT_LIST_DIR}/FirstStartHelp.h
  ${CMAKE_CURRENT_LIST_DIR}/DoorlinxForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DoorlinxHistory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cStatusNotices.cpp ${CMAKE_CURRENT_LIST_DIR}/cStatusNotices.h
  ${CMAKE_CURRENT_LIST_DIR}/cSingleInstanceWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_Doorlinx.h)
# A build folder outside the source tree still finds the README there for the first-start hint.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/FirstStartHelp.cpp PROPERTIES
  COMPILE_DEFINITIONS "DOORLINX_SOURCE_README=\"${PROJECT_SOURCE_DIR}/README.md\"")
