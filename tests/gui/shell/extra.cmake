# The options test reads the saved file with DovrinCL's own reader; the
# start-up test writes profiles with the matching fixtures.
if(TARGET shell_options AND TARGET dovrin_cli)
  dovrin_gui_test_link(shell_options dovrin_cli)
endif()
if(TARGET shell_startup AND TARGET dovrin_test_support_noise)
  dovrin_gui_test_link(shell_startup dovrin_test_support_noise)
endif()
# The resources test writes the default presets again with their writer.
if(TARGET shell_resources AND TARGET WriteDefaultPresets)
  target_compile_definitions(shell_resources PRIVATE
    DOVRIN_WRITE_DEFAULT_PRESETS="$<TARGET_FILE:WriteDefaultPresets>")
  add_dependencies(shell_resources WriteDefaultPresets)
endif()
