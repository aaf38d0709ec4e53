# nan_inputs guards against searches that never end on NaN: its tests get a
# short timeout. This include runs after the discovery include has listed
# the program's tests in nan_inputs_TESTS.
set(_nan_inputs_timeout ${CMAKE_CURRENT_BINARY_DIR}/noise_nan_inputs_timeout.cmake)
file(WRITE ${_nan_inputs_timeout} "if(nan_inputs_TESTS)
  set_tests_properties(\${nan_inputs_TESTS} PROPERTIES TIMEOUT 10)
endif()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_nan_inputs_timeout})
