# admin/, all doorlinx_gui: the dialogs only (their placement and scaling are in widgets/, the
# password digest in base/).
target_sources(doorlinx_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AboutDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/AboutDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/DeviceCsv.cpp ${CMAKE_CURRENT_LIST_DIR}/DeviceCsv.h
  ${CMAKE_CURRENT_LIST_DIR}/cSiteDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/cSiteDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/DeviceForm.cpp ${CMAKE_CURRENT_LIST_DIR}/DeviceForm.h



  ${CMAKE_CURRENT_LIST_DIR}/cAddDeviceDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/cAddDeviceDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/cDeviceImportDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/cDeviceImportDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/cChangePasswordDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/cChangePasswordDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/cEditDeviceDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/cEditDeviceDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/cExpertPassDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/cExpertPassDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/cGlobalSettingsDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/cGlobalSettingsDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/cHomeAutomationDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/cHomeAutomationDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/cLoginDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/cLoginDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/cManageDevicesDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/cManageDevicesDialog.h)
