# The desktop program: the window over GTK 3 and WebKitGTK 4.1. Skipped, with a note, only when those
# packages are missing (the test command installs them).
if(VARQESH_DESKTOP)
  pkg_check_modules(GTK3 IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT IMPORTED_TARGET webkit2gtk-4.1)
  if(GTK3_FOUND AND WEBKIT_FOUND)
    add_executable(varqesh
      ${CMAKE_SOURCE_DIR}/src/main/main.cpp
      ${CMAKE_SOURCE_DIR}/src/desktop/shell.cpp
      ${CMAKE_SOURCE_DIR}/src/desktop/bridge.cpp
      ${CMAKE_SOURCE_DIR}/src/desktop/navigation.cpp
      ${CMAKE_SOURCE_DIR}/src/desktop/gtk_plugins.cpp
      ${CMAKE_SOURCE_DIR}/src/desktop/single_instance.cpp
      ${CMAKE_SOURCE_DIR}/src/desktop/dialogs.cpp)
    target_link_libraries(varqesh PRIVATE varqesh_core varqesh_shell_core varqesh_page_data
      PkgConfig::GTK3 PkgConfig::WEBKIT)
    # The program's own functions named in a crash report's calls (util/crash_report.h).
    set_target_properties(varqesh PROPERTIES ENABLE_EXPORTS ON)
    install(TARGETS varqesh RUNTIME DESTINATION bin)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.varqesh.app.desktop DESTINATION share/applications)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/com.varqesh.app.svg
      DESTINATION share/icons/hicolor/scalable/apps)
  else()
    message(STATUS "GTK 3 or WebKitGTK 4.1 missing: the desktop window is not built")
    set(VARQESH_DESKTOP OFF)
  endif()
endif()
