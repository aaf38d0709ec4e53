# CUDA programs are built at build time with nvcc into one fat binary per
# program (SASS for compute capability 7.5 and its PTX, so later devices
# compile it on load), LZMA-packed and embedded as constant data. The
# language support of CMake is not used: only nvcc's front-end is needed,
# and a build machine without it still builds, with empty CUDA programs.
option(DOVRIN_CUDA_PROGRAMS "Build the CUDA programs when nvcc is found" ON)
if(DOVRIN_CUDA_PROGRAMS)
  find_program(DOVRIN_NVCC nvcc
    HINTS ENV CUDA_PATH ENV CUDA_HOME /usr/local/cuda
    PATH_SUFFIXES bin)
else()
  set(DOVRIN_NVCC "")
endif()

# The driver version the programs need is that of the toolkit that built
# them: 13.0 gives 13000.
set(DOVRIN_CUDA_DRIVER_VERSION 13000)
if(DOVRIN_NVCC)
  execute_process(COMMAND ${DOVRIN_NVCC} --version OUTPUT_VARIABLE nvcc_version_text
    RESULT_VARIABLE nvcc_result ERROR_QUIET)
  if(nvcc_result EQUAL 0 AND nvcc_version_text MATCHES "release ([0-9]+)\\.([0-9]+)")
    math(EXPR DOVRIN_CUDA_DRIVER_VERSION "${CMAKE_MATCH_1} * 1000 + ${CMAKE_MATCH_2} * 10")
    message(STATUS "CUDA programs: nvcc ${CMAKE_MATCH_1}.${CMAKE_MATCH_2} (${DOVRIN_NVCC})")
  else()
    set(DOVRIN_NVCC "DOVRIN_NVCC-NOTFOUND" CACHE FILEPATH "nvcc" FORCE)
  endif()
endif()
if(NOT DOVRIN_NVCC)
  message(STATUS "CUDA programs: nvcc not found, the CUDA programs are empty")
endif()

# dovrin_cuda_program(<target> <symbol> <source.cu> [files it includes...]):
# builds the source into
# <symbol>.fatbin and embeds it in the target as
#   extern const PackedGPUProgram <symbol>;
# (gpu/PackedGPUProgram.h). Without nvcc the program is empty: no bytes and
# length 0.
function(dovrin_cuda_program target symbol source)
  get_filename_component(source ${source} ABSOLUTE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/cuda_programs)
  # Compute capability 7.5 SASS and PTX (later devices compile the PTX on
  # load); no fused multiply-add, so device results equal the CPU path's;
  # no fat-binary compression, so the driver gets the image as built.
  set(flags -fatbin --fmad=false -Xfatbin=-compress=false
    "-gencode=arch=compute_75,code=[sm_75,compute_75]")
  if(DOVRIN_NVCC)
    set(fatbin ${dir}/${symbol}.fatbin)
    add_custom_command(OUTPUT ${fatbin}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${DOVRIN_NVCC} ${flags} -o ${fatbin} ${source}
      DEPENDS ${source} ${ARGN}
      COMMENT "Building CUDA program ${symbol}"
      VERBATIM)
    dovrin_pack_gpu_program(${target} ${symbol} ${fatbin})
  else()
    set(empty ${dir}/${symbol}.cpp)
    file(WRITE ${empty} "// No nvcc in this build: the CUDA program is empty.\n"
      "#include \"gpu/PackedGPUProgram.h\"\n\n"
      "extern const PackedGPUProgram ${symbol};\n"
      "const PackedGPUProgram ${symbol} = {nullptr, 0};\n")
    target_sources(${target} PRIVATE ${empty})
  endif()
endfunction()

if(DOVRIN_NVCC)
  set(cuda_programs_built 1)
else()
  set(cuda_programs_built 0)
endif()
target_compile_definitions(dovrin_gpu PRIVATE DOVRIN_CUDA_DRIVER_VERSION=${DOVRIN_CUDA_DRIVER_VERSION}
  DOVRIN_CUDA_PROGRAMS_BUILT=${cuda_programs_built})
