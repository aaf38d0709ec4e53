# The agreement test reads what the preferences dialog saved with DovrinCL's
# own reader and preference defaults.
if(TARGET options_dialog_cl_agreement AND TARGET dovrin_cli)
  dovrin_gui_test_link(options_dialog_cl_agreement dovrin_cli)
endif()
# The profiling tests give their JPEG shots EXIF blocks built by the core
# tests' block builder.
foreach(target batch_profiler_tree batch_profiler_names batch_profiler_stop calibration_target_paint)
  if(TARGET ${target})
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/core/support/ExifBlockBuilder.cpp)
  endif()
endforeach()
