# The load proof: the real program under Xvfb renames and copies 100,000 small files while
# its windows are watched (load.sh). Its helpers are built here, so it needs no benchmarks.
find_package(X11 QUIET)
if(X11_FOUND AND X11_XTest_FOUND AND X11_Xdamage_FOUND)
  set(load_tools ${CMAKE_CURRENT_BINARY_DIR}/load-tools)
  add_executable(load_loadfiles ${CMAKE_CURRENT_LIST_DIR}/loadfiles.cpp)
  add_executable(load_stopclick ${CMAKE_CURRENT_LIST_DIR}/stopclick.cpp)
  target_link_libraries(load_stopclick PRIVATE X11::X11 X11::Xtst)
  target_include_directories(load_stopclick PRIVATE ${PROJECT_SOURCE_DIR}/tools/xvfb)
  add_executable(load_benchwatch ${PROJECT_SOURCE_DIR}/tools/xvfb/benchwatch.cpp)
  target_link_libraries(load_benchwatch PRIVATE X11::X11 X11::Xtst)
  add_executable(load_paintgaps ${PROJECT_SOURCE_DIR}/tools/xvfb/paintgaps.cpp)
  target_link_libraries(load_paintgaps PRIVATE X11::X11 X11::Xdamage)
  foreach(tool loadfiles stopclick benchwatch paintgaps)
    set_target_properties(load_${tool} PROPERTIES
      AUTOMOC OFF OUTPUT_NAME ${tool} RUNTIME_OUTPUT_DIRECTORY ${load_tools})
  endforeach()

  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/runtime)
  file(CHMOD ${CMAKE_CURRENT_BINARY_DIR}/runtime
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  add_test(NAME proof_load
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/load.sh $<TARGET_FILE:mirufon> ${load_tools}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # Alone on the machine, so that its figures are the program's; skipped (77) without root.
  set_tests_properties(proof_load PROPERTIES
    LABELS proof RUN_SERIAL TRUE TIMEOUT 1200 SKIP_RETURN_CODE 77
    ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8;XDG_RUNTIME_DIR=${CMAKE_CURRENT_BINARY_DIR}/runtime;QT_QPA_PLATFORM=xcb;QT_FONT_DPI=96;E2E_OUT_ROOT=${CMAKE_CURRENT_BINARY_DIR}")
endif()
