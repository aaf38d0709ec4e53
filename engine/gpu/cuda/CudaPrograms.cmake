# CUDA programs are built at build time with nvcc into one fat binary per
# program (SASS for compute capability 7.5 and its PTX, so later devices
# compile it on load), LZMA-packed and embedded as constant data. The
# language support of CMake is not used: only nvcc's front-end is needed,
# and a build machine without it still builds, with empty CUDA programs.
find_program(DOVRIN_NVCC nvcc
  HINTS ENV CUDA_PATH ENV CUDA_HOME /usr/local/cuda
  PATH_SUFFIXES bin)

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
set(DOVRIN_NVCC_FOUND ${DOVRIN_NVCC})

# Code generation shared by every program: compute capability 7.5 SASS and
# PTX; no fused multiply-add, so device results equal the CPU path's; no
# fat-binary compression, so the driver gets the image as built.
set(DOVRIN_NVCC_FLAGS -fatbin --fmad=false -Xfatbin=-compress=false
  "-gencode=arch=compute_75,code=[sm_75,compute_75]")

# dovrin_cuda_program(<out_var> <symbol> <source.cu>): builds the source
# into <symbol>.fatbin, packs it and generates <symbol>.cpp defining
#   extern const unsigned char <symbol>[];  extern const unsigned <symbol>Size;
# (a PackedGPUProgram; size 0 when nvcc is missing). The generated source is
# appended to <out_var> for a library to compile.
function(dovrin_cuda_program out_var symbol source)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/cuda)
  set(fatbin ${dir}/${symbol}.fatbin)
  set(generated ${dir}/${symbol}.cpp)
  if(DOVRIN_NVCC)
    add_custom_command(OUTPUT ${fatbin}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${DOVRIN_NVCC} ${DOVRIN_NVCC_FLAGS} -o ${fatbin} ${source}
      DEPENDS ${source}
      COMMENT "nvcc ${symbol}"
      VERBATIM)
    set(input ${fatbin})
  else()
    set(input "")
  endif()
  add_custom_command(OUTPUT ${generated}
    COMMAND dovrin_embed_gpu_program ${symbol} ${generated} ${input}
    DEPENDS dovrin_embed_gpu_program ${input}
    COMMENT "Packing ${symbol}"
    VERBATIM)
  set(${out_var} ${${out_var}} ${generated} PARENT_SCOPE)
endfunction()

# The packer that turns a built program into embedded data.
add_executable(dovrin_embed_gpu_program ${CMAKE_CURRENT_LIST_DIR}/../tools/EmbedGPUProgram.cpp)
target_link_libraries(dovrin_embed_gpu_program PRIVATE PkgConfig::LZMA)

target_compile_definitions(dovrin_gpu PRIVATE DOVRIN_CUDA_DRIVER_VERSION=${DOVRIN_CUDA_DRIVER_VERSION})
