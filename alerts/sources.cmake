# alerts/: the ring alerts.
# doorlinx_core (no widget): the decisions and texts (AlertLogic), the alert state of every device.
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AlertLogic.cpp ${CMAKE_CURRENT_LIST_DIR}/AlertLogic.h
  ${CMAKE_CURRENT_LIST_DIR}/cAlertHub.cpp ${CMAKE_CURRENT_LIST_DIR}/cAlertHub.h)
# doorlinx_gui: notifications (Qt D-Bus), the tray, the Device Overview with its model and proxy,
# the Global Settings group.
target_sources(doorlinx_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cAlertSettingsBox.cpp ${CMAKE_CURRENT_LIST_DIR}/cAlertSettingsBox.h
  ${CMAKE_CURRENT_LIST_DIR}/cDeviceOverview.cpp ${CMAKE_CURRENT_LIST_DIR}/cDeviceOverview.h
  ${CMAKE_CURRENT_LIST_DIR}/cDeviceOverviewModel.cpp ${CMAKE_CURRENT_LIST_DIR}/cDeviceOverviewModel.h
  ${CMAKE_CURRENT_LIST_DIR}/cDeviceOverviewProxy.cpp ${CMAKE_CURRENT_LIST_DIR}/cDeviceOverviewProxy.h
  ${CMAKE_CURRENT_LIST_DIR}/cTrayIcon.cpp ${CMAKE_CURRENT_LIST_DIR}/cTrayIcon.h)
if(WIN32)
  # No session bus on Windows: the tray's messages stand in for the notification service.
  target_sources(doorlinx_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/cTrayNotifier.cpp ${CMAKE_CURRENT_LIST_DIR}/cTrayNotifier.h)
else()
  target_sources(doorlinx_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/cDesktopNotifier.cpp ${CMAKE_CURRENT_LIST_DIR}/cDesktopNotifier.h)
endif()
