# Tests that run the DovrinCL program find it through DOVRINCL_PATH and have
# it built before they are.
foreach(dovrin_cli_test cli_usage cli_refusals cli_no_qt)
  if(TARGET ${dovrin_cli_test} AND TARGET DovrinCL)
    target_compile_definitions(${dovrin_cli_test} PRIVATE DOVRINCL_PATH="$<TARGET_FILE:DovrinCL>")
    add_dependencies(${dovrin_cli_test} DovrinCL)
  endif()
endforeach()

# The agreement test writes through the desktop application's settings store;
# it is only built against Qt when Qt is there, and only it links Qt.
if(TARGET prefs_agreement)
  find_package(Qt6 COMPONENTS Core QUIET)
  if(Qt6_FOUND)
    target_link_libraries(prefs_agreement PRIVATE Qt6::Core)
    target_compile_definitions(prefs_agreement PRIVATE DOVRIN_HAVE_QT=1)
  endif()
endif()

# The end-to-end tests of the processing runs.
foreach(dovrin_cli_test cli_filter_run cli_formats cli_target_profiles cli_guards cli_log
    cli_save_no_overwrite_race cli_load_truncated_jpeg cli_preset_nonfinite cli_preset_bounds)
  if(TARGET ${dovrin_cli_test} AND TARGET DovrinCL)
    target_compile_definitions(${dovrin_cli_test} PRIVATE DOVRINCL_PATH="$<TARGET_FILE:DovrinCL>")
    add_dependencies(${dovrin_cli_test} DovrinCL)
  endif()
endforeach()

# Profiles of older file formats are assembled with the noise area's fixtures.
if(TARGET cli_filter_run AND TARGET dovrin_test_support_noise)
  target_link_libraries(cli_filter_run PRIVATE dovrin_test_support_noise)
  target_include_directories(cli_filter_run PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/noise)
endif()

# Auto Profile on textured photographs runs DovrinCL on the noise area's
# textured-photograph fixtures.
if(TARGET cli_auto_profile_texture AND TARGET DovrinCL AND TARGET dovrin_test_support_noise)
  target_compile_definitions(cli_auto_profile_texture PRIVATE DOVRINCL_PATH="$<TARGET_FILE:DovrinCL>")
  add_dependencies(cli_auto_profile_texture DovrinCL)
  target_link_libraries(cli_auto_profile_texture PRIVATE dovrin_test_support_noise)
  target_include_directories(cli_auto_profile_texture PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/noise)
endif()

# DovrinCL with the GPU preferences: the test itself asks PoCL for the
# device's name, so it gets the GPU area's environment (PoCL's kernel cache,
# taken in turns, no exit-time leak check while PoCL's threads run; see
# tests/gpu/extra.cmake).
if(TARGET cli_gpu_settings AND TARGET DovrinCL)
  target_compile_definitions(cli_gpu_settings PRIVATE DOVRINCL_PATH="$<TARGET_FILE:DovrinCL>")
  add_dependencies(cli_gpu_settings DovrinCL)
  set(_cli_gpu_environment ${CMAKE_CURRENT_BINARY_DIR}/cli_gpu_settings_environment.cmake)
  file(WRITE ${_cli_gpu_environment} "if(cli_gpu_settings_TESTS)
  set_tests_properties(\${cli_gpu_settings_TESTS} PROPERTIES RESOURCE_LOCK pocl_kernel_cache ENVIRONMENT
    \"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;DOVRIN_TEST_QUICK_EXIT=1;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan-opencl.supp;POCL_CACHE_DIR=${CMAKE_BINARY_DIR}/pocl-cache\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_cli_gpu_environment})
endif()
