# history/: the event history.
# doorlinx_core (no widget): the SQLite store, the calls derived from it, retention, the CSV writer,
# where the window's pages come from (the source, and its local form over the store).
target_sources(doorlinx_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HistoryCsv.cpp ${CMAKE_CURRENT_LIST_DIR}/HistoryCsv.h
  ${CMAKE_CURRENT_LIST_DIR}/cCallHistory.cpp ${CMAKE_CURRENT_LIST_DIR}/cCallHistory.h
  ${CMAKE_CURRENT_LIST_DIR}/cHistorySource.h
  ${CMAKE_CURRENT_LIST_DIR}/cLocalHistorySource.cpp ${CMAKE_CURRENT_LIST_DIR}/cLocalHistorySource.h
  ${CMAKE_CURRENT_LIST_DIR}/cHistoryStore.cpp ${CMAKE_CURRENT_LIST_DIR}/cHistoryStore.h
  ${CMAKE_CURRENT_LIST_DIR}/cRetention.cpp ${CMAKE_CURRENT_LIST_DIR}/cRetention.h)
# doorlinx_gui: the History window and its page models (colours and fonts).
target_sources(doorlinx_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cHistoryCallModel.cpp ${CMAKE_CURRENT_LIST_DIR}/cHistoryCallModel.h
  ${CMAKE_CURRENT_LIST_DIR}/cHistoryModel.cpp ${CMAKE_CURRENT_LIST_DIR}/cHistoryModel.h
  ${CMAKE_CURRENT_LIST_DIR}/cHistoryWindow.cpp ${CMAKE_CURRENT_LIST_DIR}/cHistoryWindow.h)
