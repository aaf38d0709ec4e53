# The memory tests drive the GPU layer's memory hooks with fake back-ends.
foreach(t core_memory core_stack)
  target_link_libraries(${t} PRIVATE dovrin_gpu)
endforeach()
