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
