# The GPU tests run OpenCL on the processor through PoCL. PoCL keeps its
# compiled kernels in a cache folder inside the build tree, so they are
# built once; the leak checker ignores what the OpenCL loader and PoCL keep
# until exit (never the project's own blocks). Every program of this area
# gets both through the ctest environment.
set(_gpu_test_environment ${CMAKE_CURRENT_BINARY_DIR}/gpu_test_environment.cmake)
file(GLOB _gpu_test_programs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gpu/*.cpp)
#
# LeakSanitizer's exit-time check stops every thread of the process; with
# PoCL's device threads still running it now and then crashes in its own
# tracer ("Tracer caught signal 11") after every test has passed, and PoCL's
# kernel compiler may still run on a device thread while exit-time
# destructors tear LLVM down. Programs that start PoCL therefore end through
# a quick exit (see tests/support/TestMain.cpp) without the exit-time leak
# check (the address and undefined-behaviour checks stay on); the GPU layer's
# own allocations are leak-checked by the programs over the fake back-ends
# and fake driver.
set(_gpu_environment_script "")
foreach(_gpu_source ${_gpu_test_programs})
  get_filename_component(_gpu_program ${_gpu_source} NAME_WE)
  set(_gpu_asan_options "")
  set(_gpu_lock "")
  file(STRINGS ${_gpu_source} _gpu_uses_pocl REGEX "SetOpenCLCPUDevicesAllowed|DOVRIN_OPENCL_CPU_DEVICES|GPUStepRig|GPUFilterRig|KernelProbe")
  if(_gpu_uses_pocl)
    set(_gpu_asan_options "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;DOVRIN_TEST_QUICK_EXIT=1;")
    # PoCL reads a program another process is still writing into the shared
    # kernel cache and aborts on it (an assertion in its build step), so the
    # programs that start PoCL take turns; the other tests run beside them.
    set(_gpu_lock "RESOURCE_LOCK pocl_kernel_cache")
  endif()
  string(APPEND _gpu_environment_script "if(${_gpu_program}_TESTS)
  set_tests_properties(\${${_gpu_program}_TESTS} PROPERTIES ${_gpu_lock} ENVIRONMENT
    \"${_gpu_asan_options}LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan-opencl.supp;POCL_CACHE_DIR=${CMAKE_BINARY_DIR}/pocl-cache\")
endif()
")
endforeach()
file(WRITE ${_gpu_test_environment} "${_gpu_environment_script}")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_gpu_test_environment})

# Test programs embedded the way the kernel sets embed theirs.
if(TARGET packed_program)
  dovrin_pack_gpu_program(packed_program PackedTestProgram ${CMAKE_CURRENT_SOURCE_DIR}/gpu/programs/multiply_add.cl)
endif()
if(TARGET opencl_backend)
  dovrin_pack_gpu_program(opencl_backend MultiplyAddProgram ${CMAKE_CURRENT_SOURCE_DIR}/gpu/programs/multiply_add.cl)
  dovrin_pack_gpu_program(opencl_backend BrokenProgram ${CMAKE_CURRENT_SOURCE_DIR}/gpu/programs/broken.cl)
endif()

include(${CMAKE_CURRENT_SOURCE_DIR}/gpu/fakecuda/fakecuda.cmake)

# The step tests compare with the noise engine's CPU routines.
if(TARGET gpu_steps_vs_cpu)
  target_link_libraries(gpu_steps_vs_cpu PRIVATE dovrin_noise)
endif()

# The whole-image filter on the GPU, judged against the CPU filter.
foreach(_gpu_filter_test gpu_filter_agrees gpu_filter_borders gpu_filter_fallback gpu_filter_budget)
  if(TARGET ${_gpu_filter_test})
    target_link_libraries(${_gpu_filter_test} PRIVATE dovrin_noise dovrin_test_support_noise)
  endif()
endforeach()

# The engine's CUDA filter program, bound through the fake driver.
if(TARGET gpu_cuda_program)
  target_include_directories(gpu_cuda_program PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(gpu_cuda_program PRIVATE dovrin_fakecuda)
  target_compile_definitions(gpu_cuda_program PRIVATE
    DOVRIN_FAKECUDA_PATH="$<TARGET_FILE:dovrin_fakecuda>"
    DOVRIN_CUDA_STUB_DRIVER="${DOVRIN_CUDA_STUB_DRIVER}"
    DOVRIN_HAVE_NVCC=${test_have_nvcc})
endif()

# The motion search on the GPU against the CPU search.
foreach(_gpu_motion_test motion_kernel_cases motion_gpu_vs_cpu motion_gpu_failure mf_gpu_combination)
  if(TARGET ${_gpu_motion_test})
    target_link_libraries(${_gpu_motion_test} PRIVATE dovrin_noise dovrin_test_support_noise)
  endif()
endforeach()
