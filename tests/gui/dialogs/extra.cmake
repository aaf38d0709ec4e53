# The agreement test reads what the preferences dialog saved with DovrinCL's
# own reader and preference defaults.
if(TARGET options_dialog_cl_agreement AND TARGET dovrin_cli)
  target_link_libraries(options_dialog_cl_agreement PRIVATE dovrin_cli)
endif()
