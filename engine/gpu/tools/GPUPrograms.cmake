# The build-time packer of GPU programs and the function that embeds a
# program in a target as a constant PackedGPUProgram:
#   dovrin_pack_gpu_program(<target> <C++ symbol> <program file>)
# The packer compiles the packing code itself, so it does not depend on the
# engine libraries whose programs it packs.
set(DOVRIN_GPU_TOOLS_ENGINE_DIR ${CMAKE_CURRENT_LIST_DIR}/../..)

add_executable(dovrin_gpu_pack
  ${CMAKE_CURRENT_LIST_DIR}/PackGPUProgramTool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../PackedGPUProgram.cpp)
target_include_directories(dovrin_gpu_pack PRIVATE ${DOVRIN_GPU_TOOLS_ENGINE_DIR})
target_link_libraries(dovrin_gpu_pack PRIVATE PkgConfig::LZMA)

function(dovrin_pack_gpu_program target symbol source)
  get_filename_component(source ${source} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/packed_gpu_programs/${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packed_gpu_programs
    COMMAND dovrin_gpu_pack ${source} ${out} ${symbol}
    DEPENDS dovrin_gpu_pack ${source}
    COMMENT "Packing GPU program ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${DOVRIN_GPU_TOOLS_ENGINE_DIR})
endfunction()
