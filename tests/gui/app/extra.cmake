# The options test reads the saved file with DovrinCL's own reader; the
# start-up test writes profiles with the matching fixtures.
if(TARGET shell_options AND TARGET dovrin_cli)
  dovrin_gui_test_link(shell_options dovrin_cli)
endif()
if(TARGET shell_startup AND TARGET dovrin_test_support_noise)
  dovrin_gui_test_link(shell_startup dovrin_test_support_noise)
endif()
if(TARGET shell_desktop_smoke AND TARGET Dovrin)
  add_dependencies(shell_desktop_smoke Dovrin)
endif()
if(TARGET desktop_screenshot_main AND TARGET Dovrin)
  add_dependencies(desktop_screenshot_main Dovrin)
endif()
if(TARGET settings_file_hostile AND TARGET Dovrin)
  add_dependencies(settings_file_hostile Dovrin)
endif()
# The resources test writes the default presets again with their writer.
if(TARGET shell_resources AND TARGET WriteDefaultPresets)
  target_compile_definitions(shell_resources PRIVATE
    DOVRIN_WRITE_DEFAULT_PRESETS="$<TARGET_FILE:WriteDefaultPresets>")
  add_dependencies(shell_resources WriteDefaultPresets)
endif()
# The installation test installs this tree into a staging folder with
# cmake --install and starts the installed program.
if(TARGET install_layout)
  target_compile_definitions(install_layout PRIVATE DOVRIN_CMAKE_COMMAND="${CMAKE_COMMAND}")
  foreach(program Dovrin DovrinCL Prerequisites)
    if(TARGET ${program})
      add_dependencies(install_layout ${program})
    endif()
  endforeach()
endif()
# These run the built program.
foreach(test startup_damaged_files dovrin_command_line)
  if(TARGET ${test} AND TARGET Dovrin)
    add_dependencies(${test} Dovrin)
  endif()
endforeach()
