# The fake CUDA driver (a shared library the loader opens in place of the
# real one) and the CUDA test programs that script it. Included from the
# gpu test area, where the programs tests/gpu/cuda_*.cpp are defined.
add_library(dovrin_fakecuda SHARED ${CMAKE_CURRENT_SOURCE_DIR}/gpu/fakecuda/FakeCuda.cpp)
target_include_directories(dovrin_fakecuda PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/engine)

# The toolkit's stub driver (its cuInit always fails), when installed.
find_file(DOVRIN_CUDA_STUB_DRIVER libcuda.so
  HINTS ENV CUDA_PATH ENV CUDA_HOME /usr/local/cuda
  PATH_SUFFIXES lib64/stubs lib/stubs targets/x86_64-linux/lib/stubs NO_DEFAULT_PATH)
if(NOT DOVRIN_CUDA_STUB_DRIVER)
  set(DOVRIN_CUDA_STUB_DRIVER "")
endif()

if(DOVRIN_NVCC)
  set(test_have_nvcc 1)
else()
  set(test_have_nvcc 0)
endif()

file(GLOB cuda_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gpu/cuda_*.cpp)
# The kernel-set programs that run a CUDA back-end over the fake driver too.
foreach(name kernel_marshalling kernel_set_threads init_done_gpu)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/gpu/${name}.cpp)
    list(APPEND cuda_tests ${CMAKE_CURRENT_SOURCE_DIR}/gpu/${name}.cpp)
  endif()
endforeach()
foreach(src ${cuda_tests})
  get_filename_component(name ${src} NAME_WE)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE dovrin_fakecuda)
  target_compile_definitions(${name} PRIVATE
    DOVRIN_FAKECUDA_PATH="$<TARGET_FILE:dovrin_fakecuda>"
    DOVRIN_CUDA_STUB_DRIVER="${DOVRIN_CUDA_STUB_DRIVER}"
    DOVRIN_HAVE_NVCC=${test_have_nvcc})
endforeach()
# A small kernel built by the same nvcc rule as the engine's programs.
if(TARGET cuda_program_embed)
  dovrin_cuda_program(cuda_program_embed DovrinTestKernelProgram
    ${CMAKE_CURRENT_SOURCE_DIR}/gpu/fakecuda/TestKernel.cu)
endif()
