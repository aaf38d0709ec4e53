# The GPU programs of the two kernel sets, from one source each:
#   Prelude.h            the words that differ between OpenCL C and CUDA
#   filter/*.inc         bodies of the filter set's kernels
#   temporal/*.inc       bodies of the temporal set's kernels
# OpenCL: the prelude and the set's bodies (in file-name order) are
# concatenated into <Set>Kernels.cl, packed and embedded as
# OCL<Set>KernelProgram. CUDA: a generated <Set>Kernels.cu includes the same
# files for nvcc; its fat binary is embedded as CUDA<Set>KernelProgram.
# A new .inc file is picked up when CMake runs again; nothing else changes.
set(_kernels_dir ${CMAKE_CURRENT_LIST_DIR})
set(_kernels_out ${CMAKE_CURRENT_BINARY_DIR}/gpu_kernels)
file(MAKE_DIRECTORY ${_kernels_out})

function(dovrin_kernel_set set folder)
  file(GLOB bodies CONFIGURE_DEPENDS ${_kernels_dir}/${folder}/*.inc)
  list(SORT bodies)
  set(inputs ${_kernels_dir}/Prelude.h ${bodies})

  # OpenCL C source: concatenated at build time.
  set(cl ${_kernels_out}/${set}Kernels.cl)
  add_custom_command(OUTPUT ${cl}
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${cl}" "-DBASE=${_kernels_dir}" "-DINPUTS=${inputs}" -P ${_kernels_dir}/ConcatKernels.cmake
    DEPENDS ${inputs} ${_kernels_dir}/ConcatKernels.cmake
    COMMENT "Concatenating the ${set} kernels into OpenCL C"
    VERBATIM)
  dovrin_pack_gpu_program(dovrin_gpu OCL${set}KernelProgram ${cl})

  # CUDA: a translation unit that includes the same files.
  set(cu_text "// Generated from engine/gpu/kernels; do not edit.\n")
  foreach(input ${inputs})
    string(APPEND cu_text "#include \"${input}\"\n")
  endforeach()
  set(cu ${_kernels_out}/${set}Kernels.cu)
  file(CONFIGURE OUTPUT ${cu} CONTENT "${cu_text}")
  dovrin_cuda_program(dovrin_gpu CUDA${set}KernelProgram ${cu} ${inputs})
endfunction()

dovrin_kernel_set(Filter filter)
dovrin_kernel_set(Temporal temporal)
